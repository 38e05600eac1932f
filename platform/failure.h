#ifndef PLENKART_PLATFORM_FAILURE_H_
#define PLENKART_PLATFORM_FAILURE_H_

#include <stdexcept>

/// The one exception type of the tool: it carries the message that the driver
/// prints after "Error - ".
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kOutOfMemory[] = "Out of memory";

#endif  // PLENKART_PLATFORM_FAILURE_H_
