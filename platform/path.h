#ifndef PLENKART_PLATFORM_PATH_H_
#define PLENKART_PLATFORM_PATH_H_

#include <string>

/// The directory separator of this host: appended to output directories and
/// the one character that ends a directory part when taking a path apart.
inline constexpr char kPathSeparator = '/';

/// The process's current directory, without a trailing separator unless it is
/// the root.
std::string CurrentDirectory();

/// `path` as the operating system takes it. A name holding a NUL byte fails
/// with "Invalid filename": the system would see only the part before it.
const char* NativePath(const std::string& path);

/// The directory part of `path`: "." for a bare name, the root for a name
/// directly under it.
std::string DirectoryOf(const std::string& path);

#endif  // PLENKART_PLATFORM_PATH_H_
