#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/file_error.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

const char kPathSeparator = '\\';

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Where each character of `name` starts, last first is not needed: calls
// `visit` with each start in order. In UTF-8 and single-byte code pages
// every byte starts a character or continues one above 0x7F; in a
// double-byte code page (932, 936, 949, 950) the trail byte of a pair can be
// 0x5C, the byte of "\\", and is skipped.
template <typename Visit>
void ForEachCharacter(std::string_view name, Visit visit) {
  const bool single = NamedInUtf8(name) || !HasHighBytes(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    visit(i);
    if (!single && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(name[i]))) ++i;
  }
}

bool IsWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the folders to make begin in `name`: past a drive (C:\ or C:), a
// share (\\server\share\) or a namespace prefix with the drive, share or
// volume behind it (\\?\C:\, \\?\UNC\server\share\, \\.\C:\,
// \\?\Volume{...}\), none of which can be made.
std::size_t RootLength(const std::wstring& name) {
  const auto past_parts = [&](std::size_t at, int parts) {
    for (; parts > 0 && at < name.size(); --parts) {
      while (at < name.size() && !IsWideSeparator(name[at])) ++at;
      if (at < name.size()) ++at;
    }
    return at;
  };
  if (name.size() >= 4 && IsWideSeparator(name[0]) &&
      IsWideSeparator(name[1]) && (name[2] == L'?' || name[2] == L'.') &&
      IsWideSeparator(name[3])) {
    const bool share = name.size() >= 8 && name.compare(4, 3, L"UNC") == 0 &&
                       IsWideSeparator(name[7]);
    return share ? past_parts(8, 2) : past_parts(4, 1);
  }
  if (name.size() >= 2 && IsWideSeparator(name[0]) &&
      IsWideSeparator(name[1])) {
    return past_parts(2, 2);
  }
  if (name.size() >= 2 && name[1] == L':') {
    return name.size() >= 3 && IsWideSeparator(name[2]) ? 3 : 2;
  }
  return !name.empty() && IsWideSeparator(name[0]) ? 1 : 0;
}

}  // namespace

// A directory part ends at a backslash, a forward slash (which every Win32
// call takes as a separator too, and which Git Bash, CMake and other tools
// write) or a drive colon.
std::size_t FileNameStart(std::string_view path) {
  std::size_t start = 0;
  ForEachCharacter(path, [&](std::size_t i) {
    if (IsSeparator(path[i])) start = i + 1;
  });
  return start;
}

bool EndsWithSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  ForEachCharacter(path, [&](std::size_t i) { last = i; });
  return last != std::string_view::npos && last + 1 == path.size() &&
         (path[last] == '\\' || path[last] == '/');
}

// Given in UTF-8 where alone it would read otherwise than within the name.
std::string DirectoryPrefix(const std::string& path) {
  std::string prefix = path.substr(0, FileNameStart(path));
  if (NamedInUtf8(prefix) && !NamedInUtf8(path)) {
    return Utf8Of(DecodedAsIn(prefix, path));
  }
  return prefix;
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

std::string AbsoluteName(const std::string& path) {
  return NarrowName(FullName(DecodedName(path)));
}

namespace {

// `name` without the \\?\ form's prefix, which build tools and the
// folders of other names do not have: "\\?\C:\x" as "C:\x" and
// "\\?\UNC\server\x" as "\\server\x".
std::string WithoutLongPrefix(std::string name) {
  const auto starts = [&](std::string_view start) {
    return name.size() >= start.size() &&
           std::equal(start.begin(), start.end(), name.begin(),
                      [](char a, char b) {
                        return std::toupper(static_cast<unsigned char>(a)) ==
                               std::toupper(static_cast<unsigned char>(b));
                      });
  };
  if (starts("\\\\?\\UNC\\")) return "\\\\" + name.substr(8);
  if (starts("\\\\?\\")) return name.substr(4);
  return name;
}

}  // namespace

std::string NameForBuildTools(const std::string& path) {
  std::string name = InUtf8(WithoutLongPrefix(path));
  // In UTF-8 no byte of a character over 0x7F is 0x5C.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string NameForConsole(const std::string& name) {
  if (!NamedInUtf8(name)) return name;
  return InCodePageWhereItHolds(WideOfUtf8(name)).value_or(name);
}

bool TextIsUtf8(std::string_view text) {
  return !HasHighBytes(text) || NamedInUtf8(text);
}

std::string NameAsTheFileReads(std::string_view name, bool text_is_utf8) {
  if (text_is_utf8 || !NamedInUtf8(name)) return std::string(name);
  return Utf8Of(DecodedInCodePage(name));
}

std::optional<std::string> TextInUtf8(std::string_view text) {
  return InUtf8(text);
}

std::size_t DriveLength(std::string_view name) {
  const bool letter = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') ||
                                        (name[0] >= 'a' && name[0] <= 'z'));
  return letter && name.size() >= 3 && name[1] == ':' &&
                 (name[2] == '/' || name[2] == '\\')
             ? 2
             : 0;
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !IsDeviceName(DecodedName(path));
}

// Windows names ignore case: a name in another case opens the file.
std::optional<std::string> NameInOtherCase(const std::string&) {
  return std::nullopt;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  const std::wstring pattern =
      DecodedName(folder.empty() ? std::string(".\\") : folder) + L"*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(NarrowName(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::optional<std::string> WhyNoFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return SystemErrorText(ERROR_PATH_NOT_FOUND);
  }
  if (GetFileAttributesW(WideName(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return SystemErrorText(static_cast<int>(GetLastError()));
}

// Part by part, each as its folder holds it (FindFirstFile gives the
// entry's own name); a drive, "." and ".." as they are. Split in UTF-16,
// where no code-page byte can pass for a separator.
std::optional<std::string> SpellingOnDisk(const std::string& path) {
  const std::wstring wide = DecodedName(path);
  std::wstring spelled;
  bool changed = false;
  for (std::size_t start = 0; start <= wide.size();) {
    std::size_t end = wide.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring part = wide.substr(start, end - start);
    const bool plain = !part.empty() && part != L"." && part != L".." &&
                       part.find_first_of(L":*?") == std::wstring::npos;
    if (plain) {
      WIN32_FIND_DATAW found;
      const HANDLE search =
          FindFirstFileW(WideName(NarrowName(spelled + part)).c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return std::nullopt;
      FindClose(search);
      const std::wstring entry = found.cFileName;
      changed = changed || entry != part;
      spelled += entry;
    } else {
      spelled += part;
    }
    if (end == wide.size()) break;
    spelled += wide[end];
    start = end + 1;
  }
  if (!changed) return std::nullopt;
  return NarrowName(spelled);
}

std::optional<std::string> HomeDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer.data(),
                                          static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::nullopt;
  return NarrowName({buffer.data(), n});
}

// Split in UTF-16, where a separator is never part of another character.
std::vector<std::string> MakeDirectories(const std::string& path) {
  // In the \\?\ form where the full name is long: CreateDirectoryW takes
  // 248 characters at most otherwise.
  const std::wstring wide = WideName(path);
  std::vector<std::string> made;
  const std::size_t root = RootLength(wide);
  if (root >= wide.size()) return made;
  for (std::size_t end = wide.find_first_of(L"\\/", root + 1);;
       end = wide.find_first_of(L"\\/", end + 1)) {
    const std::wstring part = wide.substr(0, end);
    if (IsWideSeparator(part.back())) {
      // Two separators in a row name no folder of their own.
    } else if (CreateDirectoryW(part.c_str(), nullptr)) {
      made.push_back(NarrowName(part));
    } else {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
        RemoveEmptyDirectories(made);
        ThrowFileError(static_cast<int>(error), NarrowName(part));
      }
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        ThrowFileError(static_cast<int>(error), NarrowName(part));
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ThrowFileError(ERROR_PATH_NOT_FOUND, NarrowName(part));
      }
    }
    if (end == std::string::npos) return made;
  }
}

void RemoveEmptyDirectories(const std::vector<std::string>& made) {
  const DWORD error = GetLastError();
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    RemoveDirectoryW(DecodedName(*folder).c_str());
  }
  SetLastError(error);
}

// Following links would take an open of each target; they are left to the
// system, so a link in the place of an output is replaced by the new file.
std::string ResolvedName(const std::string& path) {
  return AbsoluteName(path.empty() ? "." : path);
}

std::string FinalTarget(const std::string& path) { return path; }

void FailWhereFolderIsMissing(const std::string& path) {
  const std::string folder = DirectoryPrefix(path);
  if (folder.empty() || DriveLength(folder) == folder.size() - 1) return;
  const DWORD attributes = GetFileAttributesW(WideName(folder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ThrowFileError(ERROR_PATH_NOT_FOUND, path);
    }
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    ThrowFileError(ERROR_PATH_NOT_FOUND, path);
  }
}

bool NamesADevice(const std::string& path) {
  const std::wstring wide = DecodedName(path);
  return IsDeviceName(wide) && !IsPipeName(wide);
}

bool ReachesThroughLink(const std::string&) { return false; }

std::string NameAsBuildToolsResolveIt(const std::string& path) { return path; }
