#include <windows.h>

#include <string>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/wide_name_win32.h"

// Win32 error codes: 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied; a full disk as on other systems, and a file that
// another program holds; every other code is reported by its number.
std::string FileErrorMessage(int error_code, const std::string&) {
  switch (error_code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return kTooManyOpenFiles;
    case 5:
      return "File access denied";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "File in use by another program";
    default:
      return "I/O error " + std::to_string(error_code);
  }
}

namespace {

// The system's words for `error_code`, without the full stop and line end
// they come with.
std::wstring SystemWords(int error_code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_code), 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  // Some languages' full stop is U+3002.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.' ||
                            words.back() == L'\u3002')) {
    words.pop_back();
  }
  if (words.empty()) {
    words = L"system error " + std::to_wstring(error_code);
  }
  return words;
}

}  // namespace

std::string SystemErrorText(int error_code) {
  const std::wstring words = SystemWords(error_code);
  return InCodePageWhereItHolds(words).value_or(Utf8Of(words));
}

// In the encoding the name is read in, so that the diagnostic line naming
// it reads in one: UTF-8 for a name in UTF-8 (a UTF-8 merge file's), the
// ANSI code page otherwise.
void ThrowFileError(int error_code, const std::string& path) {
  throw Failure(FileErrorMessage(error_code, path), path,
                NamedInUtf8(path) ? Utf8Of(SystemWords(error_code))
                                  : SystemErrorText(error_code));
}

void ThrowLastError(const std::string& path) {
  ThrowFileError(static_cast<int>(GetLastError()), path);
}
