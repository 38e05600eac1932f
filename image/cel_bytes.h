#ifndef PLENKART_IMAGE_CEL_BYTES_H_
#define PLENKART_IMAGE_CEL_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/input_file.h"

/// The bytes of a cel's file that a decoder reads, from any offset: `Fill`
/// puts up to `size` of them that stand from `offset` on at `out`, fewer
/// only where the file ends.
class EncodedBytes {
 public:
  virtual ~EncodedBytes() = default;
  virtual std::size_t Fill(std::uint64_t offset, std::uint8_t* out,
                           std::size_t size) = 0;
};

/// The file's bytes in order as they come, the first read's first: a cel
/// read once from its start, as a pipe can be. Bytes skipped over are read
/// and let go; none before the last asked for can be had again.
class SequentialBytes : public EncodedBytes {
 public:
  SequentialBytes(std::span<const std::uint8_t> first, InputFile& file)
      : first_(first), file_(file) {}
  std::size_t Fill(std::uint64_t offset, std::uint8_t* out,
                   std::size_t size) override;

 private:
  std::span<const std::uint8_t> first_;
  InputFile& file_;
  std::uint64_t read_ = first_.size();  // of the file, past the first read
};

/// A file's bytes from any offset, for the rows of a band.
class PositionedBytes : public EncodedBytes {
 public:
  explicit PositionedBytes(InputFile& file) : file_(file) {}
  std::size_t Fill(std::uint64_t offset, std::uint8_t* out,
                   std::size_t size) override {
    return file_.ReadUpToAt(offset, out, size);
  }

 private:
  InputFile& file_;
};

/// Fills `out` with exactly `size` bytes from `offset`, or fails as a short
/// file does: "Read beyond end of file", the file ending within its `what`.
void FillExact(EncodedBytes& bytes, std::uint64_t offset, std::uint8_t* out,
               std::size_t size, const std::string& file_name,
               const char* what);

#endif  // PLENKART_IMAGE_CEL_BYTES_H_
