#include <algorithm>
#include <csignal>

#include "platform/interrupt.h"
#include "platform/process.h"

void PrepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  // A console line that cannot be delivered is noticed at the end instead.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporariesOnInterrupt();
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The shell has split the line already.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}
