#include <windows.h>

#include "platform/failure.h"
#include "platform/file_error.h"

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

std::string SystemErrorText(int error_code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_code), 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = length > 0 ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // The system's text ends in a full stop and a line end.
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                            words.back() == ' ' || words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "system error " + std::to_string(error_code) : words;
}

void ThrowFileError(int error_code, const std::string& path) {
  throw Failure(FileErrorMessage(error_code, path), path,
                SystemErrorText(error_code));
}

void ThrowLastError(const std::string& path) {
  ThrowFileError(static_cast<int>(GetLastError()), path);
}
