#ifndef PLENKART_IMAGE_PNG_PNG_CHUNKS_H_
#define PLENKART_IMAGE_PNG_PNG_CHUNKS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "image/cel_bytes.h"

/// The chunks of a PNG read in order from its file's bytes: each chunk's
/// length and type, then its data, its CRC checked once all of it has been
/// read. A chunk cut short, a wrong CRC, a length no chunk may have or a
/// type of other bytes than letters fails with the file's name and what is
/// wrong, before anything of the chunk's data is taken for good.
class PngChunkReader {
 public:
  struct Chunk {
    std::uint32_t length = 0;
    std::array<char, 4> type{};
    std::uint64_t offset = 0;  // of its length field in the file

    bool Is(std::string_view name) const {
      return std::string_view(type.data(), 4) == name;
    }
    /// A chunk a reader must know to read the picture (its first letter in
    /// upper case).
    bool Critical() const { return (type[0] & 0x20) == 0; }
    std::string Name() const { return std::string(type.data(), 4); }
  };

  /// Where a reader stands, to go on from there later, through other bytes
  /// of the same file.
  struct Position {
    std::uint64_t offset = 8;  // of the next byte to read; after the signature
    std::uint32_t left = 0;    // of the current chunk's data
    std::uint32_t crc = 0;     // of the current chunk so far
    bool inside = false;       // a chunk's data is being read
    Chunk chunk;
  };

  /// From the first chunk on, after the signature.
  PngChunkReader(EncodedBytes& bytes, std::string file_name);
  PngChunkReader(EncodedBytes& bytes, std::string file_name,
                 const Position& at);
  ~PngChunkReader();
  PngChunkReader(const PngChunkReader&) = delete;
  PngChunkReader& operator=(const PngChunkReader&) = delete;

  /// Reads the next chunk's length and type; the chunk before must be done.
  /// A file that ends here fails as one cut before its IEND chunk.
  const Chunk& Next();
  /// Up to `size` bytes of the current chunk's data, fewer only at its end.
  std::size_t Read(std::uint8_t* out, std::size_t size);
  /// Skips what is left of the current chunk's data and checks its CRC.
  void Done();

  const Chunk& Current() const { return at_.chunk; }
  const Position& Where() const { return at_; }
  const std::string& FileName() const { return file_name_; }

 private:
  // Exactly `size` bytes from the reader's offset on, or a failure naming
  // `what` the file ends within.
  void Take(std::uint8_t* out, std::size_t size, const std::string& what);

  EncodedBytes& bytes_;
  std::string file_name_;
  Position at_;
  // A window over the file, so that small fields cost no read each.
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
};

/// "FILE is a damaged PNG file !", for the diagnostic line `reason`.
[[noreturn]] void ThrowDamagedPng(const std::string& file_name,
                                  const std::string& reason);

#endif  // PLENKART_IMAGE_PNG_PNG_CHUNKS_H_
