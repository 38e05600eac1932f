#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/read_ahead.h"

// A FIFO or a device is never opened for reading here: its bytes are the
// main line's alone. O_NONBLOCK keeps the open of one from waiting.
void WarmFileRange(const FileRange& range) {
  if (range.path.find('\0') != std::string::npos) return;
  const int fd = open(range.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The open above waited for the file's metadata; the bytes are only
    // asked for, so that a helper goes on to its next file while they come.
    // No length means the first block, which holds the header.
    posix_fadvise(fd, static_cast<off_t>(range.offset),
                  static_cast<off_t>(range.length == 0 ? 4096 : range.length),
                  POSIX_FADV_WILLNEED);
  }
  close(fd);
}
