#include "test_support/fifo_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

FifoReader::FifoReader(const std::string& path)
    : fifo_(open(path.c_str(), O_PATH | O_CLOEXEC)) {
  const std::string name = ProcName(fifo_);
  thread_ = std::thread([this, name] {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      read_.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    done_ = true;
  });
}

FifoReader::~FifoReader() { Finish(); }

std::string FifoReader::Finish() {
  if (thread_.joinable()) {
    // A writer of our own, opened and closed at once, ends a read that
    // still waits for one (or has not yet begun to).
    while (!done_) {
      const int fd = open(ProcName(fifo_).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
    close(fifo_);
  }
  return read_;
}
