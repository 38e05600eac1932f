#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"
#include "platform/full_disk_seam.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/path.h"

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Creates a new temporary in `directory` with the permissions a plain create
// would give, so the umask applies.
int CreateTemporary(const std::string& directory, std::string* temp_path) {
  static unsigned counter = 0;
  for (;;) {
    *temp_path = directory + ".plenkart-" + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + ".tmp";
    const int fd =
        open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// Removes a registered temporary and forgets it, as one step for an
// interrupt.
void RemoveTemporary(const std::string& temp_path) {
  const DeferInterrupts deferred;
  unlink(temp_path.c_str());
  ForgetTemporary(temp_path);
}

}  // namespace

// Through symbolic links: the link stays, and the file it names is replaced.
OutputFile::OutputFile(std::string path) : path_(FinalTarget(path)) {
  struct stat target;
  const bool exists = stat(NativePath(path_), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) ThrowFileError(EISDIR, path_);
    if (access(path_.c_str(), W_OK) != 0) ThrowLastError(path_);
  }
  {
    const DeferInterrupts deferred;
    handle_ = CreateTemporary(DirectoryPrefix(path_), &temp_path_);
    if (Fd(handle_) < 0) {
      temp_path_.clear();
      ThrowLastError(path_);
    }
    RegisterTemporary(temp_path_);
  }
  // A replaced file keeps its permission bits, as truncating it would.
  if (exists && fchmod(Fd(handle_), target.st_mode & 07777) != 0) {
    const int error = errno;
    close(Fd(handle_));
    RemoveTemporary(temp_path_);
    ThrowFileError(error, path_);
  }
}

OutputFile::~OutputFile() {
  if (Fd(handle_) >= 0) close(Fd(handle_));
  if (!temp_path_.empty()) RemoveTemporary(temp_path_);
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t chunk = WritableNow(size);
    if (chunk == 0) ThrowFileError(ENOSPC, path_);
    const ssize_t n = write(Fd(handle_), in, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError(path_);
    }
    if (n == 0) ThrowFileError(ENOSPC, path_);
    CountWritten(static_cast<std::size_t>(n));
    in += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Commit() {
  const int fd = Fd(handle_);
  handle_ = -1;
  if (close(fd) != 0) ThrowLastError(path_);
  const DeferInterrupts deferred;
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
    ThrowLastError(path_);
  }
  ForgetTemporary(temp_path_);
  temp_path_.clear();
}
