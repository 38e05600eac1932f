#ifndef PLENKART_PLATFORM_FILE_ERROR_H_
#define PLENKART_PLATFORM_FILE_ERROR_H_

#include <string>

inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kInvalidFilename[] = "Invalid filename";
inline constexpr char kReadBeyondEndOfFile[] = "Read beyond end of file";
inline constexpr char kDiskFull[] = "Disk full";
inline constexpr char kTooManyOpenFiles[] = "Too many open files";

/// The message for an operating-system error code met while opening, reading,
/// writing or renaming `path`. The path only decides between "File not found"
/// and "Invalid filename" and never appears in the text.
std::string FileErrorMessage(int error_code, const std::string& path);

/// The system's own words for an operating-system error code.
std::string SystemErrorText(int error_code);

/// Throws the file message for `error_code`, naming `path` and the system's
/// words for the diagnostic line.
[[noreturn]] void ThrowFileError(int error_code, const std::string& path);

/// Throws "Read beyond end of file" for `path`, which ends before the bytes
/// a read wanted.
[[noreturn]] void ThrowShortFile(const std::string& path);

/// Throws the file message for the error of the system call that just failed
/// on `path`.
[[noreturn]] void ThrowLastError(const std::string& path);

#endif  // PLENKART_PLATFORM_FILE_ERROR_H_
