#include <windows.h>

#include <vector>

#include "platform/file_error.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

const char kPathSeparator = '\\';

// A base name ends its directory part at a backslash or a drive colon; a
// forward slash is an ordinary character there.
std::size_t FileNameStart(std::string_view path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string_view::npos ? 0 : at + 1;
}

// For file access Windows takes the forward slash as a separator too.
std::string DirectoryPrefix(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string CurrentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n =
        GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) ThrowFileError(static_cast<int>(GetLastError()), ".");
    if (n < buffer.size()) return NarrowName({buffer.data(), n});
    buffer.resize(n + 1);
  }
}

// Following links would take an open of each target; they are left to the
// system, so a link in the place of an output is replaced by the new file.
std::string FinalTarget(const std::string& path) { return path; }
