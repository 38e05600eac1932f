#ifndef PLENKART_PLATFORM_SCRATCH_FILE_H_
#define PLENKART_PLATFORM_SCRATCH_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

/// A file for bytes a run sets aside and reads back, in the temporary folder
/// (`ScratchFolder`): without a name where the system allows it, and gone
/// with the process however it ends. Every failure throws `Failure` with the
/// file message of its error code.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Writes `size` bytes after those written before; their offset.
  std::uint64_t Append(const void* data, std::size_t size);
  /// Reads exactly `size` bytes written before, from `offset` on.
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) const;

 private:
  std::intptr_t handle_;  // a file descriptor or a Windows HANDLE
  std::uint64_t size_ = 0;
};

/// The system's handle of a new scratch file, open for reading and writing,
/// or -1 (an invalid handle on Windows) with the system's error set.
std::intptr_t OpenScratchHandle();

/// Where scratch files go: TMPDIR where it is set, the system's temporary
/// folder otherwise (on Windows the one GetTempPath gives).
std::string ScratchFolder();

#endif  // PLENKART_PLATFORM_SCRATCH_FILE_H_
