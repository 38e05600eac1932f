#include "driver/options.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto usage = [&line](std::string problem) {
    line.action = CommandLine::Action::kUsage;
    line.problem = std::move(problem);
    return line;
  };
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument.size() < 2 || argument.compare(0, 2, "--")) {
      line.merge_files.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (argument == "--strict") {
      line.options.strict = true;
    } else if (name == "--depfile") {
      // The name follows as the next argument, or after "=".
      std::string file;
      if (equals != std::string::npos) {
        file = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        file = arguments[++i];
      }
      if (file.empty()) return usage("--depfile needs a file name");
      line.options.dependency_file = std::move(file);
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
