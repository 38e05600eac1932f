#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/path.h"
#include "platform/read_ahead.h"

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

InputFile::InputFile(const std::string& path, bool* no_room) : path_(path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; it is
  // cleared again before any read.
  handle_ = open(NativePath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd(handle_) < 0) {
    if (no_room != nullptr && (errno == EMFILE || errno == ENFILE)) {
      *no_room = true;
      return;
    }
    ThrowLastError(path_);
  }
  struct stat st;
  const int error = fstat(Fd(handle_), &st) != 0 ? errno
                    : S_ISDIR(st.st_mode)        ? EISDIR
                                                 : 0;
  if (error != 0) {
    close(Fd(handle_));
    ThrowFileError(error, path_);
  }
  identity_ = FileId{st.st_dev, st.st_ino};
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    return;  // O_NONBLOCK changes nothing for a regular file
  }
  const int flags = fcntl(Fd(handle_), F_GETFL);
  if (flags < 0 || fcntl(Fd(handle_), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int fcntl_error = errno;
    close(Fd(handle_));
    ThrowFileError(fcntl_error, path_);
  }
}

InputFile::~InputFile() {
  if (Fd(handle_) >= 0) close(Fd(handle_));
}

namespace {

// Whether the bytes of a read to come are all in the system's cache: a read
// that must not wait for the disk (RWF_NOWAIT) takes what is, and a shortfall
// is noted as a cold read; the caller reads the rest as usual. A file system
// that cannot tell ends the asking. Returns the bytes read.
std::size_t ReadIfCached(int fd, iovec* parts, int count, off_t offset,
                         std::size_t wanted) {
  const ssize_t n = preadv2(fd, parts, count, offset, RWF_NOWAIT);
  if (n < 0) {
    if (errno == EAGAIN) {
      NoteColdRead();
    } else {
      NoteColdReadsUnknown();
    }
    return 0;
  }
  if (static_cast<std::size_t>(n) < wanted) NoteColdRead();
  return static_cast<std::size_t>(n);
}

}  // namespace

std::size_t InputFile::ReadUpTo(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  if (size_ && position_ < *size_ && size > 0 && ProbeForColdReads()) {
    // Only what the file holds from here can be asked of the cache.
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, *size_ - position_));
    iovec part = {out, wanted};
    done = ReadIfCached(Fd(handle_), &part, 1, -1, wanted);  // -1: from here
  }
  while (done < size) {
    const ssize_t n = read(Fd(handle_), out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError(path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  position_ += done;
  return done;
}

std::size_t InputFile::ReadUpToAt(std::uint64_t offset, void* data,
                                  std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(Fd(handle_), out + done, size - done,
                            static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError(path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::ReadRowsAt(std::uint64_t offset, std::size_t row_bytes,
                           std::size_t rows, std::uint8_t* first,
                           std::ptrdiff_t stride) {
  // One vectored read per batch of rows; a batch the system completes only
  // in part goes on from the byte where it stopped.
  constexpr std::size_t kBatch = 256;
  iovec parts[kBatch];
  std::size_t row = 0;
  std::size_t row_done = 0;  // bytes of `row` already read
  while (row < rows) {
    std::size_t count = 0;
    for (std::size_t r = row; r < rows && count < kBatch; ++r, ++count) {
      const std::size_t skip = r == row ? row_done : 0;
      parts[count].iov_base = first + static_cast<std::ptrdiff_t>(r) * stride +
                              static_cast<std::ptrdiff_t>(skip);
      parts[count].iov_len = row_bytes - skip;
    }
    ssize_t n;
    if (ProbeForColdReads()) {
      std::size_t wanted = 0;
      for (std::size_t i = 0; i < count; ++i) wanted += parts[i].iov_len;
      n = static_cast<ssize_t>(
          ReadIfCached(Fd(handle_), parts, static_cast<int>(count),
                       static_cast<off_t>(offset), wanted));
      if (n == 0) continue;  // nothing cached: read as usual
    } else {
      n = preadv(Fd(handle_), parts, static_cast<int>(count),
                 static_cast<off_t>(offset));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError(path_);
    }
    if (n == 0) ThrowShortFile(path_);
    offset += static_cast<std::uint64_t>(n);
    const std::size_t total = row_done + static_cast<std::size_t>(n);
    row += total / row_bytes;
    row_done = total % row_bytes;
  }
}

std::size_t OpenFilesAllowed() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return SIZE_MAX;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t OpenFilesInUse() {
  // Linux lists a process's descriptors in /proc, other systems in /dev/fd;
  // the listing's own descriptor is among them.
  for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
    DIR* dir = opendir(listing);
    if (dir == nullptr) continue;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count > 0 ? count - 1 : 0;
  }
  return OpenFilesAllowed();
}

// Descriptors are few (often 1,024 for a process) and an open is cheap: the
// save opens the files again.
std::size_t FilesKeptOpenFromLoad() { return 0; }
