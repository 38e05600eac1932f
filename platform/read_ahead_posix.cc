#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/read_ahead.h"

// A FIFO or a device is never opened for reading here: its bytes are the
// main line's alone. O_NONBLOCK keeps the open of one from waiting.
void WarmFileRange(const FileRange& range) {
  if (range.path.find('\0') != std::string::npos) return;
  const int fd = open(range.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (range.length == 0) {
      // The first block waits here, on a helper, rather than on the main
      // line; the open above has already brought the file's metadata in.
      std::array<char, 4096> block;
      [[maybe_unused]] const ssize_t n =
          pread(fd, block.data(), block.size(), 0);
    } else {
      posix_fadvise(fd, static_cast<off_t>(range.offset),
                    static_cast<off_t>(range.length), POSIX_FADV_WILLNEED);
    }
  }
  close(fd);
}
