/*
 * Puts together command lines that run private copies of the product binary or its seamed build,
 * behind the words of PLENKART_TEST_WRAPPER if there are any. Each copy is made on first use and
 * kept in a static for later calls. RunTool hands the product's command to RunChild, while a
 * seamed command is only returned, for the caller to start.
 */
#include "test_support/run_tool.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "test_support/temp_dir.h"

namespace {

std::string CopyOf(const char* binary, const std::string& name) {
  // Shared by both copies and removed at normal exit; copy_file throws if the name is already
  // there, so each name can be copied only once.
  static const TempDir dir;
  const std::string copy = dir.Path(name);
  std::filesystem::copy_file(binary, copy);
  chmod(copy.c_str(), 0755);
  return copy;
}

const std::string& ToolPath() {
  static const std::string path = CopyOf(PLENKART_BINARY, "plenkart");
  return path;
}

const std::string& SeamedToolPath() {
  static const std::string path =
      CopyOf(PLENKART_SEAMED_BINARY, "plenkart_seamed");
  return path;
}

// Splits at whitespace with no regard for quotes, so "valgrind -q" gives two words; unset or blank
// gives none.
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

std::vector<std::string> SeamedToolCommand(
    const std::vector<std::string>& arguments, const ToolSeams& seams) {
  // For example, no_exchange with fail_step 3 gives "no-exchange,fail-step=3".
  std::string words;
  const auto add = [&words](const std::string& word) {
    words += (words.empty() ? "" : ",") + word;
  };
  if (seams.named_temporaries) add("named-temporaries");
  if (seams.no_exchange) add("no-exchange");
  if (seams.fail_step > 0) add("fail-step=" + std::to_string(seams.fail_step));
  if (seams.kill_step > 0) add("kill-step=" + std::to_string(seams.kill_step));
  // Zero is a real step here, so only a negative value leaves the word out.
  if (seams.slow_step >= 0) {
    add("slow-step=" + std::to_string(seams.slow_step));
  }
  if (seams.processors > 0) {
    add("processors=" + std::to_string(seams.processors));
  }
  // env sets the variable for the wrapper and tool alike, and with no seams its empty value
  // replaces an inherited one.
  std::vector<std::string> argv = {"/usr/bin/env", "PLENKART_SEAMS=" + words};
  const std::vector<std::string> wrapper = Wrapper();
  argv.insert(argv.end(), wrapper.begin(), wrapper.end());
  argv.push_back(SeamedToolPath());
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
