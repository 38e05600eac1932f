#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_error.h"
#include "platform/path.h"

namespace {

std::optional<std::uint64_t> write_budget;

// Creates a new temporary in `directory` with the permissions a plain create
// would give, so the umask applies.
int CreateTemporary(const std::string& directory, std::string* temp_path) {
  static unsigned counter = 0;
  for (;;) {
    *temp_path = directory + kPathSeparator + ".plenkart-" +
                 std::to_string(getpid()) + "-" + std::to_string(counter++) +
                 ".tmp";
    const int fd =
        open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat target;
  const bool exists = stat(NativePath(path_), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) ThrowFileError(EISDIR, path_);
    if (access(path_.c_str(), W_OK) != 0) ThrowFileError(errno, path_);
  }
  fd_ = CreateTemporary(DirectoryOf(path_), &temp_path_);
  if (fd_ < 0) ThrowFileError(errno, path_);
  // A replaced file keeps its permission bits, as truncating it would.
  if (exists && fchmod(fd_, target.st_mode & 07777) != 0) {
    const int error = errno;
    close(fd_);
    unlink(temp_path_.c_str());
    ThrowFileError(error, path_);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
}

void SimulateFullDiskAfter(std::optional<std::uint64_t> bytes) {
  write_budget = bytes;
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t chunk = size;
    if (write_budget) {
      if (*write_budget == 0) ThrowFileError(ENOSPC, path_);
      chunk = static_cast<std::size_t>(
          std::min<std::uint64_t>(chunk, *write_budget));
    }
    const ssize_t n = write(fd_, in, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) ThrowFileError(ENOSPC, path_);
    if (write_budget) *write_budget -= static_cast<std::uint64_t>(n);
    in += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) ThrowFileError(errno, path_);
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
    ThrowFileError(errno, path_);
  }
  temp_path_.clear();
}
