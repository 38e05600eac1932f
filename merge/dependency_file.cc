#include "merge/dependency_file.h"

#include "merge/output_names.h"
#include "platform/path.h"

std::string MakeEscaped(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    switch (c) {
      case ' ':
      case '\t':
        // Make reads 2N+1 backslashes before a blank as N backslashes and a
        // blank in the name: the ones already there are doubled.
        for (std::size_t b = i; b > 0 && name[b - 1] == '\\'; --b) out += '\\';
        out += '\\';
        break;
      case '$':
        out += '$';
        break;
      case '#':
        out += '\\';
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
    text += MakeEscaped(target);
  }
  text += ':';
  for (const std::string& prerequisite : prerequisites) {
    text.append(" \\\n ").append(MakeEscaped(prerequisite));
  }
  text += '\n';
  for (const std::string& prerequisite : prerequisites) {
    text.append("\n").append(MakeEscaped(prerequisite)).append(":\n");
  }
  return text;
}

DependencyNames::DependencyNames(const std::string& dependency_file)
    : absolute_(IsAbsolutePath(dependency_file)),
      current_(WithTrailingSeparator(CurrentDirectory())) {}

std::string DependencyNames::operator()(const std::string& name) const {
  if (absolute_) return AbsolutePath(name);
  // The default output directory is the current one, named in full: in
  // relative names it is left out.
  const std::string native = WithNativeSeparators(name);
  if (native.size() > current_.size() &&
      native.compare(0, current_.size(), current_) == 0) {
    return native.substr(current_.size());
  }
  return native;
}
