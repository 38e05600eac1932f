#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/path.h"

InputFile::InputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; it is
  // cleared again before any read.
  fd_ = open(NativePath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) ThrowFileError(errno, path_);
  struct stat st;
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd_);
    ThrowFileError(error, path_);
  }
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    return;  // O_NONBLOCK changes nothing for a regular file
  }
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd_);
    ThrowFileError(error, path_);
  }
}

InputFile::~InputFile() { close(fd_); }

void InputFile::Seek(std::uint64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    ThrowFileError(errno, path_);
  }
}

std::size_t InputFile::ReadUpTo(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd_, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::ReadExact(void* data, std::size_t size) {
  if (ReadUpTo(data, size) != size) throw Failure(kReadBeyondEndOfFile);
}

std::string InputFile::ReadToEnd() {
  std::string text;
  std::size_t used = 0;
  for (;;) {
    text.resize(used + 64 * 1024);
    const std::size_t n = ReadUpTo(text.data() + used, text.size() - used);
    used += n;
    if (used < text.size()) break;
  }
  text.resize(used);
  return text;
}
