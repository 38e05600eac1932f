#include "platform/read_ahead.h"

#include <algorithm>

#include "platform/input_file.h"
#include "platform/interrupt.h"

namespace {

constexpr std::size_t kMaxHelpers = 16;
// Ranges queued for every helper woken: a cold open or an advice takes far
// longer than waking one more helper would save.
constexpr std::size_t kRangesPerWake = 4;
// The main line's own files at most: the standard three, the merge file or
// a cel, both outputs, and the cel files kept open while saving.
constexpr std::size_t kMainLineFiles = 3 + 3 + 64;

// The main line's alone: helpers never read these.
ReadAheadMode mode = ReadAheadMode::kWhenCold;
bool cold_read_seen = false;
bool cold_reads_unknown = false;

}  // namespace

void SetReadAheadMode(ReadAheadMode new_mode) { mode = new_mode; }

bool ProbeForColdReads() {
  return mode == ReadAheadMode::kWhenCold && !cold_read_seen &&
         !cold_reads_unknown;
}

void NoteColdRead() { cold_read_seen = true; }

void NoteColdReadsUnknown() { cold_reads_unknown = true; }

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void ReadAhead::Start() {
  if (start_tried_) return;
  start_tried_ = true;
  // Each helper holds one descriptor at a time; they take at most half of
  // what the main line leaves, so that its own opens never meet EMFILE
  // because of them.
  const std::size_t allowed = OpenFilesAllowed();
  const std::size_t spare =
      allowed > kMainLineFiles ? (allowed - kMainLineFiles) / 2 : 0;
  const std::size_t count = std::min(kMaxHelpers, spare);
  if (count < 2) return;
  MakeRoomForFiles(kMainLineFiles + count);
  // Threads inherit the blocked signals of the thread that makes them.
  const DeferInterrupts deferred;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the main line does not need them
    }
  }
}

bool ReadAhead::StartIfWanted() {
  if (mode == ReadAheadMode::kAlways ||
      (mode == ReadAheadMode::kWhenCold && cold_read_seen)) {
    Start();
  }
  return Started();
}

void ReadAhead::Ask(std::vector<FileRange> ranges) {
  if (helpers_.empty() || ranges.empty()) return;
  std::size_t wakes = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (FileRange& range : ranges) {
      queue_.push_back(Asked{asked_++, std::move(range)});
    }
    // A helper that is not waiting looks at the queue again before it does;
    // a woken one may still count as waiting, which only wakes one more.
    wakes = std::min(waiting_,
                     (queue_.size() + kRangesPerWake - 1) / kRangesPerWake);
  }
  for (std::size_t i = 0; i < wakes; ++i) wake_.notify_one();
}

void ReadAhead::Passed(std::uint64_t count) {
  if (helpers_.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  passed_ = std::max(passed_, count);
}

void ReadAhead::Help() {
  LowerThreadPriority();
  for (;;) {
    FileRange range;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_ && queue_.empty()) {
        ++waiting_;
        wake_.wait(lock);
        --waiting_;
      }
      if (stopping_) return;
      const bool behind = queue_.front().number < passed_;
      range = std::move(queue_.front().range);
      queue_.pop_front();
      if (behind) continue;  // the main line has read it already
    }
    WarmFileRange(range);
  }
}
