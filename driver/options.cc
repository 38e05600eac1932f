#include "driver/options.h"

namespace {

// The value of an option that takes one: after "=", or the next argument.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i,
               std::size_t equals, std::string* value) {
  const std::string& argument = arguments[i];
  if (equals != std::string::npos) {
    *value = argument.substr(equals + 1);
  } else if (i + 1 < arguments.size()) {
    *value = arguments[++i];
  } else {
    value->clear();
  }
  return !value->empty();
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
  // Merge files count up to the first empty argument, as console programs
  // of this kind count theirs; options are taken wherever they stand.
  bool counting = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool option =
        !options_end &&
        ((argument.size() >= 2 && argument.compare(0, 2, "--") == 0) ||
         argument == "-h");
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
    } else if (name == "--depfile") {
      if (!TakeValue(arguments, i, equals, &line.options.dependency_file)) {
        return usage("--depfile needs a file name");
      }
    } else if (name == "--json") {
      if (!TakeValue(arguments, i, equals, &line.options.json_file)) {
        return usage("--json needs a file name");
      }
    } else if (name == "--output-dir") {
      if (!TakeValue(arguments, i, equals, &line.options.output_dir)) {
        return usage("--output-dir needs a directory");
      }
    } else {
      return usage("unknown option " + argument);
    }
  }
  if (line.merge_files.size() != 1) {
    return usage("one merge file is needed, and " +
                 std::to_string(line.merge_files.size()) + " are given");
  }
  return line;
}
