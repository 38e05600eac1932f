#ifndef PLENKART_PLATFORM_FAILURE_H_
#define PLENKART_PLATFORM_FAILURE_H_

#include <stdexcept>
#include <string>

/// What a failure says beyond its message, for the diagnostic line. A base
/// of its own without virtual functions, made before the exception's
/// polymorphic part: the sanitizers check every use of a polymorphic object
/// with a call that needs a free descriptor, and a failure may be thrown for
/// want of one.
class FailureDetail {
 protected:
  FailureDetail() = default;
  FailureDetail(std::string file, std::string reason)
      : file_(std::move(file)), reason_(std::move(reason)) {}
  std::string file_;
  std::string reason_;
};

/// The one exception type of the tool: it carries the message that the driver
/// prints after "Error - " and, for the diagnostic line on standard error,
/// the file involved and what happened in words a person can act on.
class Failure : private FailureDetail, public std::runtime_error {
 public:
  /// A failure whose message says all there is.
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
  /// `file` may be empty (no file is involved); `reason` too (the message
  /// says what happened).
  Failure(const std::string& message, std::string file, std::string reason)
      : FailureDetail(std::move(file), std::move(reason)),
        std::runtime_error(message) {}

  /// The file involved, as the tool named it; empty when none is.
  const std::string& File() const { return file_; }
  /// What happened, for a person; the message where nothing more is known.
  std::string Reason() const { return reason_.empty() ? what() : reason_; }
};

inline constexpr char kOutOfMemory[] = "Out of memory";

#endif  // PLENKART_PLATFORM_FAILURE_H_
