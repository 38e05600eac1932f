#include "driver/options.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// A whole number from 0 to `most`, or none.
std::optional<int> SmallNumber(const std::string& text, int most) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// The value of an option that takes one: after "=", or the next argument,
// which is noted in `taken`.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i,
               std::size_t equals, std::string* value,
               std::vector<std::pair<std::string, std::string>>& taken) {
  const std::string& argument = arguments[i];
  if (equals != std::string::npos) {
    *value = argument.substr(equals + 1);
  } else if (i + 1 < arguments.size()) {
    *value = arguments[++i];
    taken.emplace_back(argument, *value);
  } else {
    value->clear();
  }
  return !value->empty();
}

// The options known by their long names, for a near miss's hint.
constexpr std::string_view kLongOptions[] = {
    "--output-dir", "--depfile",      "--strict",         "--alpha",
    "--png",        "--json",         "--pascal-arrays",  "--padding",
    "--extrude",    "--power-of-two", "--keep-unchanged", "--list-cels",
    "--help",       "--version"};

// Why `argument`, a dash and a word, is refused: an option with one dash
// for two is named as such.
std::string UnknownShortOption(const std::string& argument) {
  // Built with +=: GCC 12 warns falsely of overlapping bounds on "-" + ....
  std::string doubled = "-";
  doubled += argument.substr(0, argument.find('='));
  for (const std::string_view known : kLongOptions) {
    if (doubled == known) {
      return "unknown option " + argument + " (it is written " + doubled + ")";
    }
  }
  return "unknown option " + argument;
}

bool EndsWithMrg(const std::string& text) {
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".mrg";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto usage = [&line](std::string problem) {
    line.action = CommandLine::Action::kUsage;
    line.problem = std::move(problem);
    return line;
  };
  bool options_end = false;
  // The arguments options took as their values: option, value.
  std::vector<std::pair<std::string, std::string>> taken;
  // Merge files count up to the first empty argument, as console programs
  // of this kind count theirs; options are taken wherever they stand.
  bool counting = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool option =
        !options_end &&
        ((argument.size() >= 2 && argument.compare(0, 2, "--") == 0) ||
         argument == "-h");
    // A dash and a letter or more is a short option, as console tools have
    // them, of which only -h is known; a merge file so named follows "--".
    if (!option && !options_end && argument.size() >= 2 && argument[0] == '-' &&
        argument[1] != '-' &&
        (argument.size() == 2 ||
         std::isalpha(static_cast<unsigned char>(argument[1])))) {
      return usage(UnknownShortOption(argument));
    }
    if (!option) {
      if (argument.empty()) counting = false;
      if (counting) line.merge_files.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (argument == "--strict") {
      line.options.strict = true;
    } else if (argument == "--alpha") {
      line.options.alpha = true;
    } else if (argument == "--png") {
      line.options.png = true;
    } else if (argument == "--pascal-arrays") {
      line.options.pascal_arrays = true;
    } else if (argument == "--keep-unchanged") {
      line.options.keep_unchanged = true;
    } else if (argument == "--list-cels") {
      line.options.list_cels = true;
    } else if (argument == "--power-of-two") {
      line.options.layout.power_of_two = true;
    } else if (name == "--padding" || name == "--extrude") {
      std::string value;
      TakeValue(arguments, i, equals, &value, taken);
      const std::optional<int> number = SmallNumber(value, kMaxPadding);
      if (!number) {
        return usage(name + " takes a number of pixels from 0 to " +
                     std::to_string(kMaxPadding) + ", not \"" + value + "\"");
      }
      (name == "--padding" ? line.options.layout.padding
                           : line.options.layout.extrude) = *number;
    } else if (name == "--depfile") {
      if (!TakeValue(arguments, i, equals, &line.options.dependency_file,
                     taken)) {
        return usage("--depfile needs a file name");
      }
    } else if (name == "--json") {
      if (!TakeValue(arguments, i, equals, &line.options.json_file, taken)) {
        return usage("--json needs a file name");
      }
    } else if (name == "--output-dir") {
      if (!TakeValue(arguments, i, equals, &line.options.output_dir, taken)) {
        return usage("--output-dir needs a directory");
      }
    } else {
      return usage("unknown option " + argument);
    }
  }
  if (line.options.layout.extrude > line.options.layout.padding) {
    return usage("--extrude " + std::to_string(line.options.layout.extrude) +
                 " reaches past --padding " +
                 std::to_string(line.options.layout.padding) +
                 ": the edges are repeated into the gap between cels");
  }
  if (line.merge_files.size() != 1) {
    std::string problem = "one merge file is needed, and " +
                          std::to_string(line.merge_files.size()) +
                          " are given";
    // An option that took the merge file as its value, for want of one.
    if (line.merge_files.empty()) {
      for (const auto& [option, value] : taken) {
        if (EndsWithMrg(value)) {
          problem += " (" + option + " took " + value + " as its value)";
          break;
        }
      }
    }
    return usage(problem);
  }
  return line;
}
