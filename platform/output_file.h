#ifndef PLENKART_PLATFORM_OUTPUT_FILE_H_
#define PLENKART_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

/// A file written in full or not at all: the bytes go to a temporary file in
/// the target's directory, which `Commit` renames over the target. Destroyed
/// without a commit, or interrupted by a signal, it removes the temporary and
/// the target stays as it was. A target that is a symbolic link is written
/// through: the file the link finally names is the one replaced. A file with
/// several hard links is replaced by a new one under this name alone.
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
  std::intptr_t handle_ = -1;  // a file descriptor or a Windows HANDLE
};

#endif  // PLENKART_PLATFORM_OUTPUT_FILE_H_
