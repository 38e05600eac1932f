#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <csignal>

#include "platform/interrupt.h"
#include "platform/process.h"

void PrepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  // A console line that cannot be delivered is noticed at the end instead.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporariesOnInterrupt();
  // Helpers cost little address space, for a limit on it (ulimit -v) to
  // spare many: the C library would give each a heap of its own, reserving
  // 64 MiB, and a stack of 8 MiB. They allocate little, and seldom, and
  // call nothing deep.
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
#endif
#ifdef __GLIBC__
  pthread_attr_t helpers;
  if (pthread_attr_init(&helpers) == 0) {
    pthread_attr_setstacksize(&helpers, std::size_t{1} << 20);
    pthread_setattr_default_np(&helpers);
    pthread_attr_destroy(&helpers);
  }
#endif
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The shell has split the line already.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}
