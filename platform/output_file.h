#ifndef PLENKART_PLATFORM_OUTPUT_FILE_H_
#define PLENKART_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/// A file written in full or not at all: the bytes go to a temporary file in
/// the target's directory, which `Commit` renames over the target. Destroyed
/// without a commit, it removes the temporary and the target stays as it was.
class OutputFile {
 public:
  /// Fails with "File access denied" when the target is a directory or a file
  /// that may not be written, and with the file message of any error met
  /// creating the temporary.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Writes all `size` bytes; a full disk fails with "Disk full".
  void Write(const void* data, std::size_t size);

  /// Closes the temporary and puts it in the target's place.
  void Commit();

 private:
  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
};

/// Test seam: from now on, once `bytes` more bytes have been written, every
/// write fails as on a full disk. `std::nullopt` lifts it.
void SimulateFullDiskAfter(std::optional<std::uint64_t> bytes);

#endif  // PLENKART_PLATFORM_OUTPUT_FILE_H_
