#ifndef PLENKART_IMAGE_PNG_PNG_FORMAT_H_
#define PLENKART_IMAGE_PNG_PNG_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

/// The eight bytes every PNG file starts with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {
    0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// Whether a file's first bytes are a PNG's: its signature, or, where the
/// signature is damaged, the header chunk where a PNG has it (so that a PNG
/// spoilt by a text-mode transfer is told as one).
bool LooksLikePng(std::span<const std::uint8_t> first);
bool HasPngSignature(std::span<const std::uint8_t> first);

/// The colour types of a PNG.
enum PngColourType : std::uint8_t {
  kPngGrey = 0,
  kPngTrueColour = 2,
  kPngIndexed = 3,
  kPngGreyAlpha = 4,
  kPngTrueColourAlpha = 6,
};

/// The fields of a PNG's IHDR chunk.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = kPngTrueColour;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;  // 1: Adam7

  bool operator==(const PngHeader&) const = default;
  int Channels() const;
  /// Bits of one pixel, all its samples together.
  int PixelBits() const { return Channels() * bit_depth; }
  /// The distance the row filters look left: the bytes of a pixel, at least 1.
  std::size_t FilterDistance() const {
    return static_cast<std::size_t>((PixelBits() + 7) / 8);
  }
  /// Bytes of a row of `width` pixels, the filter byte not counted.
  std::uint64_t RowBytes(std::uint32_t width) const {
    return (std::uint64_t{width} * PixelBits() + 7) / 8;
  }
};

inline constexpr std::size_t kPngHeaderBytes = 13;
PngHeader DecodePngHeader(std::span<const std::uint8_t, kPngHeaderBytes> data);
std::array<std::uint8_t, kPngHeaderBytes> EncodePngHeader(
    const PngHeader& header);

/// What of a header no PNG may have, in words; none when it is valid.
std::optional<std::string> InvalidPngHeader(const PngHeader& header);

/// One of the seven passes of Adam7 interlacing: the pixels from column
/// `left` every `step_x` columns, in the rows from `top` every `step_y`.
struct Adam7Pass {
  int left, top, step_x, step_y;
  std::uint32_t Width(std::uint32_t width) const {
    return width > std::uint32_t(left) ? (width - left + step_x - 1) / step_x
                                       : 0;
  }
  std::uint32_t Height(std::uint32_t height) const {
    return height > std::uint32_t(top) ? (height - top + step_y - 1) / step_y
                                       : 0;
  }
  /// Whether row `y` of the picture holds pixels of this pass.
  bool HasRow(std::uint32_t y) const {
    return y >= std::uint32_t(top) && (y - top) % step_y == 0;
  }
};
inline constexpr std::array<Adam7Pass, 7> kAdam7 = {{{0, 0, 8, 8},
                                                     {4, 0, 8, 8},
                                                     {0, 4, 4, 8},
                                                     {2, 0, 4, 4},
                                                     {0, 2, 2, 4},
                                                     {1, 0, 2, 2},
                                                     {0, 1, 1, 2}}};
/// The picture as one pass, for a PNG that is not interlaced.
inline constexpr Adam7Pass kWholePicture = {0, 0, 1, 1};

/// The CRC-32 of PNG chunks (and zlib's), of `size` bytes after `crc`.
std::uint32_t PngCrc(std::uint32_t crc, const std::uint8_t* data,
                     std::size_t size);

inline std::uint32_t GetBigEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
         (std::uint32_t{b[2]} << 8) | b[3];
}
inline void PutBigEndian32(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}

#endif  // PLENKART_IMAGE_PNG_PNG_FORMAT_H_
