/*
 * Runs posted jobs on Win32 threads, or on the waiting thread when no helper has begun them. Post
 * appends a job to a queue, helpers take from its front, and Wait either claims the job itself or
 * sleeps until a helper marks it done. One slim lock guards the queue, the stopping flag and each
 * job's two flags, and is released while a job's work runs. The destructor stops the helpers and
 * waits for them before the state they share can go.
 */
#include <windows.h>

#include <deque>
#include <vector>

#include "platform/job_pool.h"

class JobPool::Job {
 public:
  explicit Job(std::function<void()> work) : work(std::move(work)) {}
  std::function<void()> work;
  bool taken = false;  // guarded by the pool's lock
  bool done = false;   // guarded by the pool's lock
};

struct JobPool::Shared {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;  // a job, or stopping
  CONDITION_VARIABLE done = CONDITION_VARIABLE_INIT;  // a job done
  std::deque<Handle> queue;                           // guarded by lock
  bool stopping = false;                              // guarded by lock
  std::vector<HANDLE> threads;
};

namespace {

// A compression's stack is shallow: a small reservation leaves the address
// space to the run.
constexpr SIZE_T kHelperStack = SIZE_T{1} << 20;

DWORD WINAPI Help(void* context) {
  JobPool::Shared& shared = *static_cast<JobPool::Shared*>(context);
  AcquireSRWLockExclusive(&shared.lock);
  for (;;) {
    while (!shared.stopping && shared.queue.empty()) {
      SleepConditionVariableSRW(&shared.wake, &shared.lock, INFINITE, 0);
    }
    // Checked before the queue, so stopping wins over jobs still waiting.
    if (shared.stopping) break;
    // This handle keeps the job alive while it runs, even if the poster has dropped its own.
    JobPool::Handle job = std::move(shared.queue.front());
    shared.queue.pop_front();
    job->taken = true;
    ReleaseSRWLockExclusive(&shared.lock);
    job->work();
    AcquireSRWLockExclusive(&shared.lock);
    job->done = true;
    // All waiters share one condition, so each is woken to check its own job.
    WakeAllConditionVariable(&shared.done);
  }
  ReleaseSRWLockExclusive(&shared.lock);
  return 0;
}

}  // namespace

JobPool::JobPool(std::size_t helpers) : shared_(std::make_shared<Shared>()) {
  for (std::size_t i = 0; i < helpers; ++i) {
    const HANDLE thread =
        CreateThread(nullptr, kHelperStack, Help, shared_.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) break;  // fewer helpers: the main line runs it
    shared_->threads.push_back(thread);
  }
}

JobPool::~JobPool() {
  AcquireSRWLockExclusive(&shared_->lock);
  shared_->stopping = true;
  shared_->queue.clear();
  ReleaseSRWLockExclusive(&shared_->lock);
  WakeAllConditionVariable(&shared_->wake);
  for (const HANDLE thread : shared_->threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

JobPool::Handle JobPool::Post(std::function<void()> work) {
  auto job = std::make_shared<Job>(std::move(work));
  // Left unqueued, the job runs in Wait. Only the constructor changes `threads`, so no lock is
  // needed to read it.
  if (shared_->threads.empty()) return job;
  AcquireSRWLockExclusive(&shared_->lock);
  shared_->queue.push_back(job);
  ReleaseSRWLockExclusive(&shared_->lock);
  WakeConditionVariable(&shared_->wake);
  return job;
}

void JobPool::Wait(const Handle& job) {
  AcquireSRWLockExclusive(&shared_->lock);
  if (!job->taken) {
    // Not begun: the main line runs it rather than wait for a helper.
    job->taken = true;
    // Helpers do not look at `taken`, so a job left in the queue would run twice.
    for (auto it = shared_->queue.begin(); it != shared_->queue.end(); ++it) {
      if (*it == job) {
        shared_->queue.erase(it);
        break;
      }
    }
    ReleaseSRWLockExclusive(&shared_->lock);
    job->work();
    AcquireSRWLockExclusive(&shared_->lock);
    job->done = true;
    ReleaseSRWLockExclusive(&shared_->lock);
    return;
  }
  while (!job->done) {
    SleepConditionVariableSRW(&shared_->done, &shared_->lock, INFINITE, 0);
  }
  ReleaseSRWLockExclusive(&shared_->lock);
}

namespace {
std::size_t processors_for_tests = 0;
}  // namespace

void SetProcessorsForTests(std::size_t processors) {
  processors_for_tests = processors;
}

std::size_t ProcessorsAvailable() {
  if (processors_for_tests > 0) return processors_for_tests;
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  std::size_t count = 0;
  // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, giving 3.
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}
