#include "test_support/run_tool.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "test_support/temp_dir.h"

namespace {

const std::string& ToolPath() {
  static const TempDir dir;
  static const std::string path = [] {
    const std::string copy = dir.Path("plenkart");
    std::filesystem::copy_file(PLENKART_BINARY, copy);
    chmod(copy.c_str(), 0755);
    return copy;
  }();
  return path;
}

std::vector<std::string> Wrapper() {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("PLENKART_TEST_WRAPPER")) {
    std::istringstream in(wrapper);
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

}  // namespace

bool ToolIsWrapped() { return !Wrapper().empty(); }

std::vector<std::string> ToolCommand(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = Wrapper();
  argv.push_back(ToolPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

ChildResult RunTool(const std::vector<std::string>& arguments,
                    const ChildOptions& options) {
  return RunChild(ToolCommand(arguments), options);
}

ChildResult RunTool(const std::vector<std::string>& arguments,
                    const std::string& working_directory, bool unprivileged,
                    std::function<void()> before_exec) {
  ChildOptions options;
  options.working_directory = working_directory;
  options.unprivileged = unprivileged;
  options.before_exec = std::move(before_exec);
  return RunTool(arguments, options);
}
