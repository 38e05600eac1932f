#ifndef PLENKART_PLATFORM_JOB_POOL_H_
#define PLENKART_PLATFORM_JOB_POOL_H_

#include <cstddef>
#include <functional>
#include <memory>

/// Helper threads that run jobs the main line hands them, for work that
/// only prepares (compressing a piece of the sheet): a job touches nothing
/// but what it is given, opens no file, prints nothing and decides nothing;
/// the main line takes its result once it has waited for it. A job the
/// helpers have not taken when it is waited for runs on the main line, so
/// that with no helpers (one processor, or a host without them) every job
/// runs there, in order. The helpers start with the interrupt signals
/// blocked, so that an interrupt always reaches the main line.
class JobPool {
 public:
  class Job;
  using Handle = std::shared_ptr<Job>;

  /// Starts up to `helpers` helper threads (fewer where the system gives
  /// fewer).
  explicit JobPool(std::size_t helpers);
  /// Drops the jobs not taken and waits for those running, which take no
  /// longer than a computation does.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  Handle Post(std::function<void()> work);
  /// Returns once the job has run: on a helper, or here if none took it.
  void Wait(const Handle& job);

  struct Shared;  // the host's

 private:
  std::shared_ptr<Shared> shared_;
};

/// How many processors this process may run on.
std::size_t ProcessorsAvailable();

/// Test seam: the processors `ProcessorsAvailable` gives, whatever the
/// system says (0: what it says).
void SetProcessorsForTests(std::size_t processors);

#endif  // PLENKART_PLATFORM_JOB_POOL_H_
