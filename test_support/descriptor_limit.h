#ifndef PLENKART_TEST_SUPPORT_DESCRIPTOR_LIMIT_H_
#define PLENKART_TEST_SUPPORT_DESCRIPTOR_LIMIT_H_

#include <sys/resource.h>

/// Lowers this process's limit of open files so that exactly `free` more
/// can be opened, until `Restore` or the end of its life.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int free);
  ~DescriptorLimit() { Restore(); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  bool lowered() const { return lowered_; }
  void Restore();

 private:
  rlimit saved_;
  bool lowered_ = false;
};

#endif  // PLENKART_TEST_SUPPORT_DESCRIPTOR_LIMIT_H_
