#ifndef PLENKART_PLATFORM_INTERRUPT_H_
#define PLENKART_PLATFORM_INTERRUPT_H_

#include <string>

/// From now on an interrupt (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl-C,
/// Ctrl-Break or closing the console) removes every temporary file still
/// registered and then ends the process as the signal would have by default.
void RemoveTemporariesOnInterrupt();

/// While one lives, an interrupt waits; creating or renaming a temporary
/// together with its registration happens under one, so that an interrupt
/// never sees a temporary that exists but is not registered.
class DeferInterrupts {
 public:
  DeferInterrupts();
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts&) = delete;
  DeferInterrupts& operator=(const DeferInterrupts&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the host's saved signal state
};

/// Both only under `DeferInterrupts`. The registry keeps `path.c_str()`, so
/// the string must stay as it is until it is forgotten.
void RegisterTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);

#endif  // PLENKART_PLATFORM_INTERRUPT_H_
