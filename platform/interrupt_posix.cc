#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/interrupt.h"
#include "platform/temporaries.h"

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal_number) {
  // unlink and the default action are all that is safe here.
  ForEachTemporary([](const char* path) { unlink(path); });
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal_number, &fallback, nullptr);
  // Still blocked while the handler runs: delivered, with the default
  // action, as soon as it returns.
  raise(signal_number);
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kInterrupts) sigaddset(&set, s);
  return set;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_mask = InterruptSet();  // one handler at a time
  for (const int s : kInterrupts) {
    struct sigaction old;
    // A signal ignored by whoever started the process stays ignored, as a
    // shell's nohup or background job expects.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(s, &action, nullptr);
  }
}

static_assert(sizeof(sigset_t) <= 128);

DeferInterrupts::DeferInterrupts() {
  const sigset_t set = InterruptSet();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &set, &old);
  std::memcpy(saved_, &old, sizeof old);
}

DeferInterrupts::~DeferInterrupts() {
  sigset_t old;
  std::memcpy(&old, saved_, sizeof old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
