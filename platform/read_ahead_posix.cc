#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/input_file.h"
#include "platform/interrupt.h"
#include "platform/read_ahead.h"

namespace {

constexpr std::size_t kMaxHelpers = 16;
// Ranges queued for every helper woken: a cold open or an advice takes far
// longer than waking one more helper would save.
constexpr std::size_t kRangesPerWake = 4;
// The main line's own files at most, beside those open when it started: the
// merge file or a cel, the outputs and the earlier files they replace, and
// the cel files kept open while saving.
constexpr std::size_t kMainLineFiles = 1 + 6 + 64;

std::atomic<std::uint64_t> helpers_started{0};

// Brings `range` into the system's cache. Only a regular file is opened:
// opening a FIFO lets its writer go on, and closing it then breaks the writer's
// pipe; opening a device may rewind a tape or change a line's state. O_NONBLOCK
// keeps an open from waiting should the name have become one of those since the
// look.
void WarmFileRange(const FileRange& range) {
  if (range.path.find('\0') != std::string::npos) return;
  struct stat st;
  if (stat(range.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ObserveWarm(range.path);
  const int fd = open(range.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The open above waited for the file's metadata; the bytes are only
    // asked for, so that a helper goes on to its next file while they come.
    // (A length of 0 would ask for the whole file.)
    if (range.length > 0) {
      posix_fadvise(fd, static_cast<off_t>(range.offset),
                    static_cast<off_t>(range.length), POSIX_FADV_WILLNEED);
    }
  }
  close(fd);
}

// On Linux a nice value belongs to a thread, named by its thread id.
void LowerThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

// What the main line and its helpers share; the helpers hold their own
// share, so that one left to finish a file operation outlives the ReadAhead.
struct Shared {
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

void Help(std::shared_ptr<Shared> shared, std::size_t index) {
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

}  // namespace

struct ReadAhead::Helpers {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::vector<std::thread> threads;
  std::uint64_t asked = 0;
};

ReadAhead::ReadAhead() : helpers_(std::make_unique<Helpers>()) {}

ReadAhead::~ReadAhead() {
  Shared& shared = *helpers_->shared;
  std::vector<bool> busy;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.stopping = true;
    shared.queue.clear();
    busy = shared.busy;
  }
  shared.wake.notify_all();
  // A helper that is not in a file operation sees `stopping` the next time
  // it takes the lock, and ends at once; one that is may wait on the file
  // system for long, and the run must not.
  for (std::size_t i = 0; i < helpers_->threads.size(); ++i) {
    if (busy[i]) {
      helpers_->threads[i].detach();
    } else {
      helpers_->threads[i].join();
    }
  }
}

bool ReadAhead::Started() const { return !helpers_->threads.empty(); }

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
  helpers_->shared->busy.assign(count, false);
  // Threads inherit the blocked signals of the thread that makes them.
  const DeferInterrupts deferred;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      helpers_->threads.emplace_back(Help, helpers_->shared, i);
      ++helpers_started;
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the main line does not need them
    }
  }
}

void ReadAhead::Ask(std::vector<FileRange> ranges) {
  if (!Started() || ranges.empty()) return;
  Shared& shared = *helpers_->shared;
  std::size_t wakes = 0;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    for (FileRange& range : ranges) {
      shared.queue.push_back(
          Shared::Asked{helpers_->asked++, std::move(range)});
    }
    // A helper that is not waiting looks at the queue again before it does;
    // a woken one may still count as waiting, which only wakes one more.
    wakes =
        std::min(shared.waiting,
                 (shared.queue.size() + kRangesPerWake - 1) / kRangesPerWake);
  }
  for (std::size_t i = 0; i < wakes; ++i) shared.wake.notify_one();
}

void ReadAhead::Passed(std::uint64_t count) {
  if (!Started()) return;
  Shared& shared = *helpers_->shared;
  const std::lock_guard<std::mutex> lock(shared.mutex);
  shared.passed = std::max(shared.passed, count);
}

std::uint64_t HelpersEverStarted() { return helpers_started.load(); }

// Linux grows a descriptor table as descriptors are opened, and while other
// threads share the table each growth waits for an RCU grace period (about
// 10 ms on a virtual machine). A process started by a shell that forks it
// gets a table of 64: a save with the helpers running and its cel files
// open grew it twice. Taking a descriptor at the top of the room once, with
// one thread, grows it for good, since a table never shrinks.
void MakeRoomForFiles(std::size_t count) {
  if (count == 0 || count > INT_MAX) return;
  const int any = open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int top = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
  if (top >= 0) close(top);
  close(any);
}
