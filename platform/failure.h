#ifndef PLENKART_PLATFORM_FAILURE_H_
#define PLENKART_PLATFORM_FAILURE_H_

#include <memory>
#include <stdexcept>
#include <string>

/// The one exception type of the tool: it carries the message that the driver
/// prints after "Error - " and, for the diagnostic line on standard error,
/// the file involved and what happened in words a person can act on.
class Failure : public std::runtime_error {
 public:
  /// A failure whose message says all there is.
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
  /// `file` may be empty (no file is involved); `reason` too (the message
  /// says what happened).
  Failure(const std::string& message, std::string file, std::string reason)
      : std::runtime_error(message),
        detail_(std::make_shared<const Detail>(
            Detail{std::move(file), std::move(reason)})) {}

  /// The file involved, as the tool named it; empty when none is.
  const std::string& File() const { return detail_ ? detail_->file : kNone; }
  /// What happened, for a person; the message where nothing more is known.
  std::string Reason() const {
    return detail_ && !detail_->reason.empty() ? detail_->reason : what();
  }

 private:
  struct Detail {
    std::string file;
    std::string reason;
  };
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const Detail> detail_;
  static inline const std::string kNone;
};

inline constexpr char kOutOfMemory[] = "Out of memory";

#endif  // PLENKART_PLATFORM_FAILURE_H_
