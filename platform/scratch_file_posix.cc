#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_error.h"
#include "platform/scratch_file.h"

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// Without a name where the file system makes one, or with one for no longer
// than it takes to remove it.
std::intptr_t OpenScratchHandle() {
  const std::string folder = ScratchFolder();
#ifdef O_TMPFILE
  const int unnamed =
      open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
#endif
  std::string name = folder + "/.plenkart-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// The user's choice where one is made, as for every program's temporary
// files: a big scratch file can fill the system's folder.
std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : P_tmpdir;
}

ScratchFile::ScratchFile() : handle_(OpenScratchHandle()) {
  if (Fd(handle_) < 0) ThrowLastError(ScratchFolder());
}

ScratchFile::~ScratchFile() { close(Fd(handle_)); }

std::uint64_t ScratchFile::Append(const void* data, std::size_t size) {
  const std::uint64_t offset = size_;
  const auto* in = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        pwrite(Fd(handle_), in + done, size - done, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError(ScratchFolder());
    // A write that takes nothing would repeat forever, so it counts as a full disk.
    if (n == 0) ThrowFileError(ENOSPC, ScratchFolder());
    done += static_cast<std::size_t>(n);
    // With size_ at 100 and 50 bytes to write, a first write of 30 leaves 20 to go at 130; the
    // result is still 100.
    size_ += static_cast<std::uint64_t>(n);
  }
  return offset;
}

void ScratchFile::ReadAt(std::uint64_t offset, void* data,
                         std::size_t size) const {
  auto* out = static_cast<unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pread(Fd(handle_), out + done, size - done,
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError(ScratchFolder());
    if (n == 0) ThrowShortFile(ScratchFolder());
    done += static_cast<std::size_t>(n);
  }
}
