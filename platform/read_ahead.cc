/*
 * Keeps the process-wide mode and cold-read flags that decide when helpers start, and the observer
 * that helpers call.
 */
#include "platform/read_ahead.h"

#include <atomic>

namespace {

// The main line's alone: helpers never read these.
ReadAheadMode mode = ReadAheadMode::kWhenCold;
bool cold_read_seen = false;
bool cold_reads_unknown = false;

std::atomic<void (*)(const std::string&)> observer{nullptr};

}  // namespace

void SetReadAheadMode(ReadAheadMode new_mode) { mode = new_mode; }

bool ProbeForColdReads() {
  // One cold read settles the question, so probing ends there.
  return mode == ReadAheadMode::kWhenCold && !cold_read_seen &&
         !cold_reads_unknown;
}

void NoteColdRead() { cold_read_seen = true; }

void NoteColdReadsUnknown() { cold_reads_unknown = true; }

bool ReadAhead::StartIfWanted() {
  if (mode == ReadAheadMode::kAlways ||
      (mode == ReadAheadMode::kWhenCold && cold_read_seen)) {
    Start();
  }
  // Start may launch no helper, so Started gives the answer.
  return Started();
}

void SetWarmObserver(void (*new_observer)(const std::string& path)) {
  observer.store(new_observer);
}

void ObserveWarm(const std::string& path) {
  // Loaded once, so a concurrent reset cannot null the pointer between test and call.
  if (auto* o = observer.load()) o(path);
}
