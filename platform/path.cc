/*
 * Finds the working directory, checks names for system calls and cuts off file names, by text
 * alone.
 */
#include "platform/path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_error.h"

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) ThrowFileError(errno, ".");
    // The path and its NUL did not fit: 256 grows to 512, then 1024.
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

const char* NativePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) ThrowFileError(ENOTDIR, path);
  // Points into `path`: valid only while that string lives unchanged.
  return path.c_str();
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  // For "/a" the `substr` below would give an empty name, not the root.
  if (slash == 0) return std::string(1, kPathSeparator);
  return path.substr(0, slash);
}
