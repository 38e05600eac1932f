#include "merge/dependency_file.h"

#include "merge/output_names.h"
#include "platform/path.h"

namespace {

std::string Quoted(char c) { return std::string("\"") + c + "\""; }

std::string ControlCharacter(unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  return std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
}

// Make 4.3 and ninja 1.11 read a name in a rule alike only within these
// rules. Ninja's reader takes letters, digits and +,/_:.~()}{%=@[]! and the
// bytes over 0x7F as they are, undoes "\ ", "\#", "\:" and "$$", and ends a
// name at any other byte; make reads the rule's words with its own meanings
// for some of those bytes.
std::optional<std::string> WhyNot(std::string_view name, NameRole role) {
  if (name.front() == '~') {
    return "make reads a \"~\" at the start of a name as a home folder";
  }
  if (name.back() == '\\') {
    return "a \"\\\" at the end of a name joins the next line for make and "
           "ninja";
  }
  if (name.back() == ':') {
    return "ninja reads a \":\" at the end of a name as the end of the "
           "rule's targets";
  }
  if (name.back() == ' ') {
    return "a blank at the end of a name is lost where make joins the rule's "
           "lines";
  }
  int depth = 0;
  for (const char c : name) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth < 0) break;
  }
  if (depth != 0) {
    return "make reads an unmatched \"(\" or \")\" as part of an archive "
           "member that goes on into the next names";
  }
  const std::size_t open = name.find('(');
  if (open != std::string_view::npos && open > 0 && name.back() == ')' &&
      open + 2 < name.size()) {
    return "make reads NAME(MEMBER) as a member of an archive";
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      return "the control character " + ControlCharacter(c) +
             " cannot be written so that make and ninja read it back";
    }
    switch (c) {
      case '=':
        return "make reads a rule holding \"=\" as a variable's value";
      case ';':
        return "make reads \";\" in a rule as the start of its recipe";
      case '|':
        return "make reads \"|\" in a rule as the start of order-only "
               "prerequisites";
      case '*':
      case '?':
        return "make reads " + Quoted(static_cast<char>(c)) +
               " as a wildcard, and ninja ends a name there";
      case '[':
        if (name.find(']', i) != std::string_view::npos) {
          return "make reads [...] as a wildcard, and ninja cannot take it "
                 "escaped";
        }
        break;
      case '"':
      case '&':
      case '\'':
      case '<':
      case '>':
      case '^':
      case '`':
        return "ninja ends a name at " + Quoted(static_cast<char>(c));
      case '%':
        if (role == NameRole::kOutput) {
          return "make reads \"%\" in a target as a pattern";
        }
        break;
      case '\\':
        // make doubles the backslashes before an escaped byte, ninja does
        // not; before a blank both read 2N+1 of them alike.
        if (i + 1 < name.size() && (name[i + 1] == '#' || name[i + 1] == ':' ||
                                    name[i + 1] == '$' || name[i + 1] == '%')) {
          return "make and ninja read a \"\\\" before " + Quoted(name[i + 1]) +
                 " differently";
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UnwritableName(std::string_view name,
                                          NameRole role) {
  if (name.empty()) return "an empty name";
  return WhyNot(name.substr(DriveLength(name)), role);
}

std::optional<std::string> WhyCMakeMisreads(std::string_view name) {
  const std::string_view rest = name.substr(DriveLength(name));
  if (rest.find('\\') != std::string_view::npos) {
    return "CMake takes a \"\\\" in a name for a folder separator";
  }
  if (rest.find(':') != std::string_view::npos) {
    return "CMake's Makefiles generator writes a \":\" in a name where make "
           "reads it as the end of the rule's targets";
  }
  if (rest.find_first_of("[]") != std::string_view::npos) {
    return "CMake does not split a list of names between a \"[\" and a "
           "\"]\"";
  }
  return std::nullopt;
}

std::string MakeEscaped(std::string_view name, bool as_target) {
  const std::size_t drive = DriveLength(name);
  std::string out(name.substr(0, drive));
  for (std::size_t i = drive; i < name.size(); ++i) {
    const char c = name[i];
    switch (c) {
      case ' ':
        // Both read 2N+1 backslashes before a blank as N backslashes and a
        // blank in the name: the ones already there are doubled.
        for (std::size_t b = i; b > 0 && name[b - 1] == '\\'; --b) out += '\\';
        out += '\\';
        break;
      case '$':
        out += '$';
        break;
      case '#':
      case ':':
        out += '\\';
        break;
      case '%':
        // A prerequisite keeps it as it is; alone as a target, a "%" would
        // make a pattern of the name.
        if (as_target) out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

std::string DependencyRules(const std::vector<std::string>& targets,
                            const std::vector<std::string>& prerequisites) {
  std::string text;
  for (const std::string& target : targets) {
    if (!text.empty()) text += ' ';
    text += MakeEscaped(target, true);
  }
  text += ':';
  for (const std::string& prerequisite : prerequisites) {
    text.append(" \\\n ").append(MakeEscaped(prerequisite, false));
  }
  text += '\n';
  for (const std::string& prerequisite : prerequisites) {
    text.append("\n").append(MakeEscaped(prerequisite, true)).append(":\n");
  }
  return text;
}

DependencyNames::DependencyNames(const std::string& dependency_file)
    : absolute_(IsAbsolutePath(dependency_file)) {}

std::string DependencyNames::operator()(const std::string& name) const {
  return NameForBuildTools(
      NameAsBuildToolsResolveIt(absolute_ ? AbsoluteName(name) : name));
}

std::string DependencyNames::Target(const std::string& name) const {
  return NameForBuildTools(name);
}
