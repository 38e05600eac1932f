/*
 * Lowers the soft limit on open files, counting from the lowest free descriptor.
 */
#include "test_support/descriptor_limit.h"

#include <unistd.h>

DescriptorLimit::DescriptorLimit(int free) {
  if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  const int lowest_free = dup(0);
  if (lowest_free < 0) return;
  close(lowest_free);
  rlimit lowered = saved_;
  // Lowest free 5 and free 2 give 7, so numbers from 7 up are refused.
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free + free);
  lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

void DescriptorLimit::Restore() {
  if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
  lowered_ = false;
}
