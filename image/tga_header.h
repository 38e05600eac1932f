#ifndef PLENKART_IMAGE_TGA_HEADER_H_
#define PLENKART_IMAGE_TGA_HEADER_H_

#include <array>
#include <cstdint>

inline constexpr std::size_t kTGAHeaderSize = 18;
/// `ImageDescriptor` bit set when the first stored row is the top row.
inline constexpr std::uint8_t kTopRowFirst = 0x20;
/// `ImageDescriptor` bit set when each stored row starts with its rightmost
/// pixel.
inline constexpr std::uint8_t kRightToLeft = 0x10;

/// The 18-byte header at the start of a TGA file, fields in file order;
/// multi-byte fields are little-endian in the file.
struct TTGAHeader {
  std::uint8_t IDLength = 0;      // 0: bytes of image ID after the header
  std::uint8_t ColorMapType = 0;  // 1: 1 when a colour map follows
  std::uint8_t ImageType = 0;     // 2: 2 is uncompressed true-colour
  std::uint16_t ColorMapFirstEntry = 0;  // 3
  std::uint16_t ColorMapLength = 0;      // 5: entries in the colour map
  std::uint8_t ColorMapEntrySize = 0;    // 7: bits per colour map entry
  std::uint16_t XOrigin = 0;             // 8
  std::uint16_t YOrigin = 0;             // 10
  std::uint16_t Width = 0;               // 12
  std::uint16_t Height = 0;              // 14
  std::uint8_t PixelDepth = 0;           // 16: bits per pixel
  std::uint8_t ImageDescriptor = 0;      // 17: bits 5 and 4: row order

  bool operator==(const TTGAHeader&) const = default;
};

using TGAHeaderBytes = std::array<std::uint8_t, kTGAHeaderSize>;

TTGAHeader DecodeTGAHeader(const TGAHeaderBytes& bytes);
/// The header of a type-2, 24-bit image of that size, stored top row first
/// and left to right, with nothing between header and pixels; with `alpha`,
/// of a 32-bit one with 8 bits of alpha (descriptor 0x28).
TTGAHeader TopFirstHeader(std::uint16_t width, std::uint16_t height,
                          bool alpha = false);
TGAHeaderBytes EncodeTGAHeader(const TTGAHeader& header);

/// Bytes between the header and the pixels: the image ID and, when the
/// header announces one, the colour map.
std::uint64_t TGAPixelDataOffset(const TTGAHeader& header);

/// Width x Height x 3, computed in 64 bits.
std::uint64_t TGAPixelBytes(const TTGAHeader& header);

#endif  // PLENKART_IMAGE_TGA_HEADER_H_
