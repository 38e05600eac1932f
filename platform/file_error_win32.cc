#include <windows.h>

#include "platform/failure.h"
#include "platform/file_error.h"

// Win32 error codes: 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied; every other code is reported by its number.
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
    default:
      return "I/O error " + std::to_string(error_code);
  }
}

void ThrowFileError(int error_code, const std::string& path) {
  throw Failure(FileErrorMessage(error_code, path));
}

void ThrowLastError(const std::string& path) {
  ThrowFileError(static_cast<int>(GetLastError()), path);
}
