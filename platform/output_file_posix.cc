#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"
#include "platform/full_disk_seam.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/path.h"

namespace {

bool unnamed_allowed = true;

// Bytes written before their write-back is started, where it is started
// early.
constexpr std::uint64_t kWriteBackChunk = std::uint64_t{8} << 20;

// ext4 writes back a file renamed over an earlier one within the rename
// (so that a power cut leaves the earlier file or the new one, not zeros);
// started while the file is written instead, that work overlaps the rest of
// the run and leaves the rename short. Elsewhere the system writes back
// later, after the run, and starting it early would only cost the run time.
bool WritesBackOnReplace(int fd) {
  constexpr long kExt4 = 0xEF53;  // the magic of ext2, ext3 and ext4
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && fs.f_type == kExt4;
}

// Starts writing `length` bytes from `offset` back without waiting for them
// (0: to the end of the file).
void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// A path descriptor holds a file without opening it for real (a FIFO or a
// device stays untouched), so that no rename over it frees its blocks; -1
// where none can be had, and the rename frees them itself.
int HoldFile(const std::string& path) {
#ifdef O_PATH
  return open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
#else
  (void)path;
  return -1;
#endif
}

std::string FreshTemporaryName(const std::string& directory) {
  static unsigned counter = 0;
  return directory + ".plenkart-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++) + ".tmp";
}

// A file without a name in `directory`, or -1 where the system or the file
// system does not make one. Linking it to a name later goes through
// /proc/self/fd, which needs no privilege, so without /proc there is none.
int CreateUnnamed(const std::string& directory) {
#ifdef O_TMPFILE
  static const bool proc_fd = access("/proc/self/fd", X_OK) == 0;
  if (!unnamed_allowed || !proc_fd) return -1;
  const std::string where = directory.empty() ? "." : directory;
  // The mode applies, with the umask, as for a plain create.
  return open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)directory;
  return -1;
#endif
}

// Creates a new named temporary in `directory` with the permissions a plain
// create would give, so the umask applies.
int CreateNamed(const std::string& directory, std::string* temp_path) {
  for (;;) {
    *temp_path = FreshTemporaryName(directory);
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

void AllowUnnamedTemporaries(bool allowed) { unnamed_allowed = allowed; }

// Through symbolic links: the link stays, and the file it names is replaced.
OutputFile::OutputFile(std::string path) : path_(FinalTarget(path)) {
  struct stat target;
  const bool exists = stat(NativePath(path_), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) ThrowFileError(EISDIR, path_);
    if (access(path_.c_str(), W_OK) != 0) ThrowLastError(path_);
  }
  const std::string directory = DirectoryPrefix(path_);
  handle_ = CreateUnnamed(directory);
  vanishes_ = Fd(handle_) >= 0;
  if (!vanishes_) {
    // Any failure here is met again, with its own message, by the named
    // create; a file system without unnamed files only takes this way.
    const DeferInterrupts deferred;
    handle_ = CreateNamed(directory, &temp_path_);
    if (Fd(handle_) < 0) {
      temp_path_.clear();
      ThrowLastError(path_);
    }
    RegisterTemporary(temp_path_);
  }
  writes_back_early_ = exists && WritesBackOnReplace(Fd(handle_));
  // A replaced file keeps its permission bits, as truncating it would.
  if (exists && fchmod(Fd(handle_), target.st_mode & 07777) != 0) {
    const int error = errno;
    close(Fd(handle_));
    handle_ = -1;
    if (!temp_path_.empty()) RemoveTemporary(temp_path_);
    temp_path_.clear();
    ThrowFileError(error, path_);
  }
}

OutputFile::~OutputFile() {
  if (Fd(handle_) >= 0) close(Fd(handle_));
  LetGoOfEarlier();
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
    written_ += static_cast<std::uint64_t>(n);
  }
  if (writes_back_early_ && written_ - written_back_ >= kWriteBackChunk) {
    StartWriteBack(Fd(handle_), written_back_, written_ - written_back_);
    written_back_ = written_;
  }
}

void OutputFile::Name() {
  const int fd = Fd(handle_);
  if (writes_back_early_) StartWriteBack(fd, written_back_, 0);
  if (vanishes_) {
    vanishes_ = false;
    const std::string directory = DirectoryPrefix(path_);
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    for (;;) {
      temp_path_ = FreshTemporaryName(directory);
      if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, temp_path_.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      if (errno != EEXIST) {
        temp_path_.clear();
        ThrowLastError(path_);
      }
    }
    RegisterTemporary(temp_path_);
  }
  handle_ = -1;
  if (close(fd) != 0) ThrowLastError(path_);
  earlier_ = HoldFile(path_);
}

void OutputFile::PutInPlace() {
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) ThrowLastError(path_);
  ForgetTemporary(temp_path_);
  temp_path_.clear();
}

void OutputFile::LetGoOfEarlier() {
  if (Fd(earlier_) >= 0) close(Fd(earlier_));
  earlier_ = -1;
}
