#include "platform/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/input_file.h"
#include "platform/interrupt.h"

namespace {

constexpr std::size_t kMaxHelpers = 16;
// Ranges queued for every helper woken: a cold open or an advice takes far
// longer than waking one more helper would save.
constexpr std::size_t kRangesPerWake = 4;
// The main line's own files at most, beside those open when it started: the
// merge file or a cel, the outputs and the earlier files they replace, and
// the cel files kept open while saving.
constexpr std::size_t kMainLineFiles = 1 + 6 + 64;

// The main line's alone: helpers never read these.
ReadAheadMode mode = ReadAheadMode::kWhenCold;
bool cold_read_seen = false;
bool cold_reads_unknown = false;

std::atomic<void (*)(const std::string&)> observer{nullptr};
std::atomic<std::uint64_t> helpers_started{0};

}  // namespace

void SetReadAheadMode(ReadAheadMode new_mode) { mode = new_mode; }

bool ProbeForColdReads() {
  return mode == ReadAheadMode::kWhenCold && !cold_read_seen &&
         !cold_reads_unknown;
}

void NoteColdRead() { cold_read_seen = true; }

void NoteColdReadsUnknown() { cold_reads_unknown = true; }

struct ReadAhead::Shared {
  struct Asked {
    std::uint64_t number;
    FileRange range;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Asked> queue;   // guarded by mutex
  std::uint64_t passed = 0;  // guarded by mutex
  bool stopping = false;     // guarded by mutex
  std::size_t waiting = 0;   // helpers waiting for work; guarded by mutex
  std::vector<bool> busy;    // by helper, in a file operation; by mutex
};

ReadAhead::ReadAhead() : shared_(std::make_shared<Shared>()) {}

ReadAhead::~ReadAhead() {
  std::vector<bool> busy;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
    busy = shared_->busy;
  }
  shared_->wake.notify_all();
  // A helper that is not in a file operation sees `stopping` the next time
  // it takes the lock, and ends at once; one that is may wait on the file
  // system for long, and the run must not.
  for (std::size_t i = 0; i < helpers_.size(); ++i) {
    if (busy[i]) {
      helpers_[i].detach();
    } else {
      helpers_[i].join();
    }
  }
}

void ReadAhead::Start() {
  if (start_tried_) return;
  start_tried_ = true;
  // Each helper holds one descriptor at a time; they take at most half of
  // what is free beyond the main line's own needs, so that its opens never
  // meet EMFILE because of them. Descriptors inherited from whoever started
  // the process count as taken.
  const std::size_t allowed = OpenFilesAllowed();
  const std::size_t in_use = std::min(allowed, OpenFilesInUse());
  const std::size_t free = allowed - in_use;
  const std::size_t spare =
      free > kMainLineFiles ? (free - kMainLineFiles) / 2 : 0;
  const std::size_t count = std::min(kMaxHelpers, spare);
  if (count < 2) return;
  MakeRoomForFiles(in_use + kMainLineFiles + count);
  shared_->busy.assign(count, false);
  // Threads inherit the blocked signals of the thread that makes them.
  const DeferInterrupts deferred;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      helpers_.emplace_back(Help, shared_, i);
      ++helpers_started;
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
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    for (FileRange& range : ranges) {
      shared_->queue.push_back(Shared::Asked{asked_++, std::move(range)});
    }
    // A helper that is not waiting looks at the queue again before it does;
    // a woken one may still count as waiting, which only wakes one more.
    wakes =
        std::min(shared_->waiting,
                 (shared_->queue.size() + kRangesPerWake - 1) / kRangesPerWake);
  }
  for (std::size_t i = 0; i < wakes; ++i) shared_->wake.notify_one();
}

void ReadAhead::Passed(std::uint64_t count) {
  if (helpers_.empty()) return;
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->passed = std::max(shared_->passed, count);
}

// The thread holds its own share: it may outlive the ReadAhead.
void ReadAhead::Help(std::shared_ptr<Shared> shared, std::size_t index) {
  LowerThreadPriority();
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    while (!shared->stopping && shared->queue.empty()) {
      ++shared->waiting;
      shared->wake.wait(lock);
      --shared->waiting;
    }
    if (shared->stopping) return;
    const bool behind = shared->queue.front().number < shared->passed;
    FileRange range = std::move(shared->queue.front().range);
    shared->queue.pop_front();
    if (behind) continue;  // the main line has read it already
    shared->busy[index] = true;
    lock.unlock();
    WarmFileRange(range);
    lock.lock();
    shared->busy[index] = false;
  }
}

void SetWarmObserver(void (*new_observer)(const std::string& path)) {
  observer.store(new_observer);
}

void ObserveWarm(const std::string& path) {
  if (auto* o = observer.load()) o(path);
}

std::uint64_t HelpersEverStarted() { return helpers_started.load(); }
