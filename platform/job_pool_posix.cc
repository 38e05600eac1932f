#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/interrupt.h"
#include "platform/job_pool.h"

class JobPool::Job {
 public:
  explicit Job(std::function<void()> work) : work(std::move(work)) {}
  std::function<void()> work;
  bool taken = false;  // guarded by the pool's mutex
  bool done = false;   // guarded by the pool's mutex
};

struct JobPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;  // a job queued, or stopping
  std::condition_variable done;  // a job done
  std::deque<Handle> queue;      // guarded by mutex
  bool stopping = false;         // guarded by mutex
  std::vector<std::thread> threads;
};

namespace {

void Help(JobPool::Shared& shared) {
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    shared.wake.wait(lock,
                     [&] { return shared.stopping || !shared.queue.empty(); });
    if (shared.stopping) return;
    JobPool::Handle job = std::move(shared.queue.front());
    shared.queue.pop_front();
    job->taken = true;
    lock.unlock();
    job->work();
    lock.lock();
    job->done = true;
    shared.done.notify_all();
  }
}

}  // namespace

JobPool::JobPool(std::size_t helpers) : shared_(std::make_shared<Shared>()) {
  // Threads inherit the blocked signals of the thread that makes them.
  const DeferInterrupts deferred;
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      shared_->threads.emplace_back(Help, std::ref(*shared_));
    } catch (const std::system_error&) {
      break;  // fewer helpers: the main line runs what they do not
    }
  }
}

JobPool::~JobPool() {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
  }
  shared_->wake.notify_all();
  for (std::thread& thread : shared_->threads) thread.join();
}

JobPool::Handle JobPool::Post(std::function<void()> work) {
  auto job = std::make_shared<Job>(std::move(work));
  if (shared_->threads.empty()) return job;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(job);
  }
  shared_->wake.notify_one();
  return job;
}

void JobPool::Wait(const Handle& job) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (!job->taken) {
    // Not begun: the main line runs it rather than wait for a helper.
    job->taken = true;
    for (auto it = shared_->queue.begin(); it != shared_->queue.end(); ++it) {
      if (*it == job) {
        shared_->queue.erase(it);
        break;
      }
    }
    lock.unlock();
    job->work();
    lock.lock();
    job->done = true;
    return;
  }
  shared_->done.wait(lock, [&] { return job->done; });
}

namespace {
std::size_t processors_for_tests = 0;
}  // namespace

void SetProcessorsForTests(std::size_t processors) {
  processors_for_tests = processors;
}

std::size_t ProcessorsAvailable() {
  if (processors_for_tests > 0) return processors_for_tests;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}
