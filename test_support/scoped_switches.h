#ifndef PLENKART_TEST_SUPPORT_SCOPED_SWITCHES_H_
#define PLENKART_TEST_SUPPORT_SCOPED_SWITCHES_H_

#include "platform/output_file.h"
#include "platform/read_ahead.h"

// The internal switches set for as long as one of these lives, and back to
// their defaults after, however the test leaves its scope (a failed ASSERT
// included).

class ScopedUnnamedTemporaries {
 public:
  explicit ScopedUnnamedTemporaries(bool allowed) {
    AllowUnnamedTemporaries(allowed);
  }
  ~ScopedUnnamedTemporaries() { AllowUnnamedTemporaries(true); }
  ScopedUnnamedTemporaries(const ScopedUnnamedTemporaries&) = delete;
  ScopedUnnamedTemporaries& operator=(const ScopedUnnamedTemporaries&) = delete;
};

class ScopedReadAheadMode {
 public:
  explicit ScopedReadAheadMode(ReadAheadMode mode) { SetReadAheadMode(mode); }
  ~ScopedReadAheadMode() { SetReadAheadMode(ReadAheadMode::kWhenCold); }
  ScopedReadAheadMode(const ScopedReadAheadMode&) = delete;
  ScopedReadAheadMode& operator=(const ScopedReadAheadMode&) = delete;
};

// Calls `observer` with every file a helper is about to open.
class ScopedWarmObserver {
 public:
  explicit ScopedWarmObserver(void (*observer)(const std::string& path)) {
    SetWarmObserver(observer);
  }
  ~ScopedWarmObserver() { SetWarmObserver(nullptr); }
  ScopedWarmObserver(const ScopedWarmObserver&) = delete;
  ScopedWarmObserver& operator=(const ScopedWarmObserver&) = delete;
};

#endif  // PLENKART_TEST_SUPPORT_SCOPED_SWITCHES_H_
