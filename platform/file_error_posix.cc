/*
 * Turns errno values into the tool's fixed messages and throws them as Failure, with the path and
 * the system's own words alongside.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/path.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string FileErrorMessage(int error_code, const std::string& path) {
  switch (error_code) {
    // ENOENT alone does not tell a missing file from a missing folder, so the folder is looked up:
    // for out/a.tga, "File not found" needs out to exist. A bare name is looked up in the current
    // directory.
    case ENOENT: {
      const std::string directory = DirectoryPrefix(path);
      return IsDirectory(directory.empty() ? "." : directory)
                 ? kFileNotFound
                 : kInvalidFilename;
    }
    case ENOTDIR:
      return kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return "I/O error " + std::to_string(error_code);
  }
}

std::string SystemErrorText(int error_code) {
  return std::strerror(error_code);
}

void ThrowFileError(int error_code, const std::string& path) {
  throw Failure(FileErrorMessage(error_code, path), path,
                SystemErrorText(error_code));
}

// errno is read before anything else runs, since the stat made for ENOENT may change it.
void ThrowLastError(const std::string& path) { ThrowFileError(errno, path); }
