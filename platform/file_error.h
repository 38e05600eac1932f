#ifndef PLENKART_PLATFORM_FILE_ERROR_H_
#define PLENKART_PLATFORM_FILE_ERROR_H_

#include <string>

inline constexpr char kReadBeyondEndOfFile[] = "Read beyond end of file";
inline constexpr char kDiskFull[] = "Disk full";
inline constexpr char kTooManyOpenFiles[] = "Too many open files";

/// The message for an operating-system error code met while opening, reading,
/// writing or renaming `path`. The path only decides between "File not found"
/// and "Invalid filename" and never appears in the text.
std::string FileErrorMessage(int error_code, const std::string& path);

[[noreturn]] void ThrowFileError(int error_code, const std::string& path);

/// Throws the file message for the error of the system call that just failed
/// on `path`.
[[noreturn]] void ThrowLastError(const std::string& path);

#endif  // PLENKART_PLATFORM_FILE_ERROR_H_
