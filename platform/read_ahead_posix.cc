#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/read_ahead.h"

// Only a regular file is opened: opening a FIFO lets its writer go on, and
// closing it then breaks the writer's pipe; opening a device may rewind a
// tape or change a line's state. O_NONBLOCK keeps an open from waiting
// should the name have become one of those since the look.
void WarmFileRange(const FileRange& range) {
  if (range.path.find('\0') != std::string::npos) return;
  struct stat st;
  if (stat(range.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ObserveWarm(range.path);
  const int fd = open(range.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The open above waited for the file's metadata; the bytes are only
    // asked for, so that a helper goes on to its next file while they come.
    // (A length of 0 would ask for the whole file.)
    if (range.length > 0) {
      posix_fadvise(fd, static_cast<off_t>(range.offset),
                    static_cast<off_t>(range.length), POSIX_FADV_WILLNEED);
    }
  }
  close(fd);
}

// Linux grows a descriptor table as descriptors are opened, and while other
// threads share the table each growth waits for an RCU grace period (about
// 10 ms on a virtual machine). A process started by a shell that forks it
// gets a table of 64: a save with the helpers running and its cel files
// open grew it twice. Taking a descriptor at the top of the room once, with
// one thread, grows it for good, since a table never shrinks.
void MakeRoomForFiles(std::size_t count) {
  if (count == 0 || count > INT_MAX) return;
  const int any = open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int top = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
  if (top >= 0) close(top);
  close(any);
}

// On Linux a nice value belongs to a thread, named by its thread id.
void LowerThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}
