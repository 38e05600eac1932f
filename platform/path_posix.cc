#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_error.h"
#include "platform/path.h"

const char kPathSeparator = '/';

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string DirectoryPrefix(const std::string& path) {
  return path.substr(0, FileNameStart(path));
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) ThrowLastError(".");
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

const char* NativePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) ThrowFileError(ENOTDIR, path);
  return path.c_str();
}
