#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_error.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

const char kPathSeparator = '\\';

namespace {

std::string WithTrailingBackslash(std::string directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

}  // namespace

// A directory part ends at a backslash, a forward slash (which every Win32
// call takes as a separator too, and which Git Bash, CMake and other tools
// write) or a drive colon.
std::size_t FileNameStart(std::string_view path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string DirectoryPrefix(const std::string& path) {
  return path.substr(0, FileNameStart(path));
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

std::string JoinNames(std::string_view directory, std::string_view name) {
  if (NamedInUtf8(directory) == NamedInUtf8(name) || !HasHighBytes(directory) ||
      !HasHighBytes(name)) {
    return std::string(directory).append(name);
  }
  return InUtf8(directory).append(InUtf8(name));
}

bool IsAbsolutePath(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return (path.size() >= 2 && separator(path[0]) && separator(path[1])) ||
         (path.size() >= 3 && path[1] == ':' && separator(path[2]));
}

std::string AbsolutePath(const std::string& path) {
  std::string whole = WithNativeSeparators(path);
  const bool rooted = whole.size() >= 2 && whole[0] == '\\' && whole[1] == '\\';
  if (!IsAbsolutePath(whole)) {
    const std::string current = CurrentDirectory();
    if (!whole.empty() && whole[0] == '\\') {
      whole = current.substr(0, 2) + whole;  // the current drive's root
    } else if (whole.size() >= 2 && whole[1] == ':') {
      whole = whole.substr(0, 2) + '\\' + whole.substr(2);  // D:name
    } else {
      whole = JoinNames(WithTrailingBackslash(current), whole);
    }
  }
  // "." parts and doubled separators go; the leading "\\\\" of a share stays.
  const std::size_t keep = rooted ? 2 : 0;
  std::string out = whole.substr(0, keep);
  for (std::size_t at = keep; at < whole.size();) {
    std::size_t end = whole.find('\\', at);
    if (end == std::string::npos) end = whole.size();
    const std::string_view part(whole.data() + at, end - at);
    if (part == "..") {
      // Not above the drive's root ("C:\\") or the share ("\\\\host\\share").
      const std::size_t root =
          rooted ? out.find('\\', out.find('\\', 2) + 1) : std::size_t{3};
      const std::size_t last = out.rfind('\\');
      if (root != std::string::npos && out.size() > root) {
        out.resize(std::max(last, root));
      }
    } else if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '\\') out += '\\';
      out += part;
      if (out.size() == 2 && out[1] == ':') out += '\\';
    }
    at = end + 1;
  }
  if (!whole.empty() && whole.back() == '\\' && out.back() != '\\') {
    out += '\\';
  }
  return out;
}

std::string WithNativeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Following links would take an open of each target; they are left to the
// system, so a link in the place of an output is replaced by the new file.
std::string FinalTarget(const std::string& path) { return path; }
