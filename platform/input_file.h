#ifndef PLENKART_PLATFORM_INPUT_FILE_H_
#define PLENKART_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_identity.h"

/// An existing file opened for reading only; closed when destroyed. Every
/// failure throws `Failure` with the file message of its error code.
class InputFile {
 public:
  /// A directory fails with "File access denied".
  explicit InputFile(const std::string& path);
  ~InputFile();
  /// As the constructor, but none where the process may open no more files:
  /// a full descriptor table is met without an exception, at a moment when
  /// not even a sanitizer's runtime could open a file.
  static std::unique_ptr<InputFile> OpenIfRoom(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// The size in bytes of a regular file; none for a pipe or a device.
  std::optional<std::uint64_t> Size() const { return size_; }

  /// The file itself, to tell it from others by.
  const FileId& Identity() const { return identity_; }

  /// Reads exactly `size` bytes; a file that ends before fails with
  /// "Read beyond end of file".
  void ReadExact(void* data, std::size_t size);

  /// Reads up to `size` bytes, fewer only at the end of the file.
  std::size_t ReadUpTo(void* data, std::size_t size);

  /// Reads up to `size` bytes from `offset` on, fewer only at the end of
  /// the file. A sequential read after it goes on where the last one
  /// stopped.
  std::size_t ReadUpToAt(std::uint64_t offset, void* data, std::size_t size);

  /// Reads from the current position to the end of the file.
  std::string ReadToEnd();

  /// Reads `rows` x `row_bytes` bytes that stand together in the file from
  /// `offset` on: row i goes to `first + i * stride`, so a negative stride
  /// lands them in reverse order. A file that ends before fails with "Read
  /// beyond end of file". A sequential read after it goes on where the last
  /// one stopped.
  void ReadRowsAt(std::uint64_t offset, std::size_t row_bytes, std::size_t rows,
                  std::uint8_t* first, std::ptrdiff_t stride);

 private:
  // Given `no_room`, leaves the file closed and sets it where the process
  // may open no more files; any other failure throws.
  InputFile(const std::string& path, bool* no_room);

  std::string path_;
  std::intptr_t handle_ = -1;  // a file descriptor or a Windows HANDLE
  std::optional<std::uint64_t> size_;
  FileId identity_;
  std::uint64_t position_ = 0;  // of the next sequential read
  bool device_ = false;         // a character device on Windows: reads as empty
  // On Windows, where a positioned read moves the handle's own position: the
  // next sequential read must first put it back at `position_`.
  bool moved_ = false;
};

/// How many files the process may have open at once.
std::size_t OpenFilesAllowed();

/// How many files the process has open now, those it inherited included;
/// where the system cannot tell, as many as it may have.
std::size_t OpenFilesInUse();

/// How many cel files may stay open from their load until the save reads
/// their pixels, so that the save need not open them again.
std::size_t FilesKeptOpenFromLoad();

#endif  // PLENKART_PLATFORM_INPUT_FILE_H_
