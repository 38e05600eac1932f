#ifndef PLENKART_PLATFORM_PATH_H_
#define PLENKART_PLATFORM_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

/// The directory separator appended to output directories.
extern const char kPathSeparator;

/// Where the file name in `path` starts: after the last character that ends
/// a directory part.
std::size_t FileNameStart(std::string_view path);

/// `path` up to and including its last directory separator; empty for a
/// bare name.
std::string DirectoryPrefix(const std::string& path);

/// The process's current directory, without a trailing separator unless it is
/// the root.
std::string CurrentDirectory();

/// The file that `path` finally names: while it is a symbolic link, the
/// link's target, a relative one taken from the link's directory. A name that
/// is no link, or a link to nothing, comes back as it is. On Windows links
/// are not followed.
std::string FinalTarget(const std::string& path);

/// `path` as a POSIX system takes it. A name holding a NUL byte fails with
/// "Invalid filename": the system would see only the part before it. (On
/// Windows, names go through `WideName`.)
const char* NativePath(const std::string& path);

#endif  // PLENKART_PLATFORM_PATH_H_
