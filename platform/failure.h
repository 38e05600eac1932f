#ifndef PLENKART_PLATFORM_FAILURE_H_
#define PLENKART_PLATFORM_FAILURE_H_

#include <memory>
#include <stdexcept>
#include <string>

/// What a failure says beyond its message, for the diagnostic line.
struct FailureDetail {
  std::string file;
  std::string reason;
};

/// Holds a failure's detail. A base of its own, made before the exception's
/// polymorphic part, so that throwing one takes no check that needs a free
/// descriptor under the sanitizers (it may be thrown for want of one).
class FailureDetailHolder {
 protected:
  FailureDetailHolder() = default;
  explicit FailureDetailHolder(std::shared_ptr<const FailureDetail> detail)
      : detail_(std::move(detail)) {}
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const FailureDetail> detail_;
};

/// The one exception type of the tool: it carries the message that the driver
/// prints after "Error - " and, for the diagnostic line on standard error,
/// the file involved and what happened in words a person can act on.
class Failure : private FailureDetailHolder, public std::runtime_error {
 public:
  /// A failure whose message says all there is.
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
  /// `file` may be empty (no file is involved); `reason` too (the message
  /// says what happened).
  Failure(const std::string& message, std::string file, std::string reason)
      : FailureDetailHolder(std::make_shared<const FailureDetail>(
            FailureDetail{std::move(file), std::move(reason)})),
        std::runtime_error(message) {}

  /// The file involved, as the tool named it; empty when none is.
  const std::string& File() const { return detail_ ? detail_->file : kNone; }
  /// What happened, for a person; the message where nothing more is known.
  std::string Reason() const {
    return detail_ && !detail_->reason.empty() ? detail_->reason : what();
  }

 private:
  static inline const std::string kNone;
};

inline constexpr char kOutOfMemory[] = "Out of memory";

#endif  // PLENKART_PLATFORM_FAILURE_H_
