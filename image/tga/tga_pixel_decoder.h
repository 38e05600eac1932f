#ifndef PLENKART_IMAGE_TGA_TGA_PIXEL_DECODER_H_
#define PLENKART_IMAGE_TGA_TGA_PIXEL_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/tga/tga_pixel_format.h"

/// Bytes of a pixel of the 32-bit sheet: blue, green, red, alpha.
inline constexpr std::size_t kSheetPixelBytes = 4;

/// Turns a cel's stored pixel values into the 32-bit sheet's blue, green,
/// red and alpha bytes. True colour of 15 and 16 bits has its five bits of
/// each colour spread over 0 to 255 (x * 255 / 31), alpha from the top bit
/// where the format says so; 24-bit pixels and greyscale without alpha are
/// opaque; 32-bit pixels keep their fourth byte; 16-bit greyscale has its
/// alpha in the second byte. An index stands for colour map entry index -
/// first.
class TGAPixelDecoder {
 public:
  /// `colour_map`: the map's stored entries from its first on, at least as
  /// many as 8-bit indices can reach (for a format with a map).
  TGAPixelDecoder(const TGAPixelFormat& format,
                  std::span<const std::uint8_t> colour_map = {});

  /// The stored bytes of the colour map entries an 8-bit index can reach.
  static std::size_t ReachableMapBytes(const TGAPixelFormat& format);

  /// Whether every one of the `count` stored values at `values` is an index
  /// into the map; true for a format without one.
  bool InMap(const std::uint8_t* values, std::size_t count) const;

  /// Turns `count` stored values, which stand at the start of `pixels`, into
  /// `count` sheet pixels there (the buffer holds `count` x 4 bytes).
  void Expand(std::uint8_t* pixels, std::size_t count) const;

  /// Turns the `count` stored values at `values` into `count` sheet pixels
  /// at `out`, memory apart from them.
  void Expand(const std::uint8_t* values, std::size_t count,
              std::uint8_t* out) const;

  /// Whether the stored values are sheet pixels already but for alpha
  /// (32-bit true colour), so are best read straight into place.
  bool ValuesAreSheetPixels() const {
    return format_.kind == TGAPixelFormat::Kind::kTrueColour &&
           format_.stored_bytes == kSheetPixelBytes;
  }

 private:
  TGAPixelFormat format_;
  // For a colour map, the sheet pixel of every index, and which indices
  // stand for an entry.
  std::array<std::uint32_t, 256> palette_{};
  std::array<bool, 256> mapped_{};
};

#endif  // PLENKART_IMAGE_TGA_TGA_PIXEL_DECODER_H_
