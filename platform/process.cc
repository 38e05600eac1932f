/*
 * Ignores the file-size signal at startup and copies the arguments after the program name into
 * strings.
 */
#include "platform/process.h"

#include <csignal>

void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv[i][0] != '\0'; ++i) {
    arguments.emplace_back(argv[i]);
  }
  return arguments;
}
