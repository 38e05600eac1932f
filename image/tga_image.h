#ifndef PLENKART_IMAGE_TGA_IMAGE_H_
#define PLENKART_IMAGE_TGA_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "image/pixel_buffer.h"
#include "image/tga_header.h"

/// One uncompressed 24-bit TGA image in memory, rows top row first, 3 bytes
/// per pixel in file order (blue, green, red), rows without padding.
class TTGALoader {
 public:
  /// Loads a type-2, 24-bit file. A file stored bottom row first comes out
  /// with its rows turned and its descriptor set to exactly 0x20; a file
  /// stored top row first keeps its header and pixels as read.
  static std::unique_ptr<TTGALoader> CreateFromFile(
      const std::string& file_name);

  /// A black image; only the low 16 bits of each side are kept.
  static std::unique_ptr<TTGALoader> CreateBlank(int width, int height);

  /// Writes the header and the pixels, replacing any earlier file only once
  /// the whole image is written.
  void SaveToFile(const std::string& file_name) const;

  const TTGAHeader& Header() const { return header_; }
  int Width() const { return header_.Width; }
  int Height() const { return header_.Height; }
  std::uint8_t* Pixels() { return pixels_.data(); }
  const std::uint8_t* Pixels() const { return pixels_.data(); }
  std::size_t PixelBytes() const { return pixels_.size(); }

 private:
  // Lets the factories use std::make_unique while the constructor, which
  // trusts the buffer to match the header, stays theirs alone.
  struct Key {
    explicit Key() = default;
  };

 public:
  TTGALoader(Key, const TTGAHeader& header, PixelBuffer pixels)
      : header_(header), pixels_(std::move(pixels)) {}

 private:
  TTGAHeader header_;
  PixelBuffer pixels_;
};

#endif  // PLENKART_IMAGE_TGA_IMAGE_H_
