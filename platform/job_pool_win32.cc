#include <windows.h>

#include "platform/job_pool.h"

// The Windows build has no helper threads: every job runs on the main line
// when it is waited for, which gives the same results in the same order.

class JobPool::Job {
 public:
  explicit Job(std::function<void()> work) : work(std::move(work)) {}
  std::function<void()> work;
  bool done = false;
};

struct JobPool::Shared {};

JobPool::JobPool(std::size_t) : shared_(std::make_shared<Shared>()) {}

JobPool::~JobPool() = default;

JobPool::Handle JobPool::Post(std::function<void()> work) {
  return std::make_shared<Job>(std::move(work));
}

void JobPool::Wait(const Handle& job) {
  if (job->done) return;
  job->done = true;
  job->work();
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
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}
