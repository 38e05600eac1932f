#ifndef PLENKART_IMAGE_PNG_PNG_PIXELS_H_
#define PLENKART_IMAGE_PNG_PNG_PIXELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/png/png_format.h"

/// Turns a PNG's unfiltered rows into the sheet's blue, green, red and alpha
/// bytes. Samples of 1, 2 and 4 bits are spread over 0 to 255 (times 255,
/// 85 and 17); 16-bit samples keep their high byte, as Pillow reads them.
/// A tRNS colour key makes exactly the pixels of that value (compared at the
/// image's own depth, all 16 bits of a 16-bit sample) transparent, and every
/// other pixel opaque; a palette's entries take their alpha from tRNS, those
/// it does not reach opaque. Pixels without alpha are opaque.
class PngPixelDecoder {
 public:
  explicit PngPixelDecoder(const PngHeader& header) : header_(header) {}

  /// A PLTE chunk's entries, 3 bytes each (red, green, blue): at most 256.
  void SetPalette(std::span<const std::uint8_t> rgb);
  /// A tRNS chunk's bytes: a colour key for grey and true colour, an alpha
  /// per palette entry for an indexed picture (no more than its entries).
  void SetTransparency(std::span<const std::uint8_t> trns);
  std::size_t PaletteSize() const { return palette_size_; }

  /// Turns the `width` pixels of an unfiltered row into 4 bytes each at
  /// `out`; false where an index lies past the palette.
  bool Expand(const std::uint8_t* row, std::uint32_t width,
              std::uint8_t* out) const;

 private:
  PngHeader header_;
  std::array<std::uint32_t, 256> palette_{};  // sheet pixels, in memory order
  std::size_t palette_size_ = 0;
  bool keyed_ = false;  // a colour key is set
  std::array<std::uint16_t, 3> key_{};
};

#endif  // PLENKART_IMAGE_PNG_PNG_PIXELS_H_
