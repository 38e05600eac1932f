/*
 * Expands unfiltered PNG rows of every colour type and depth into packed 4-byte pixels, blue first
 * and alpha last. The palette is stored ready-made in that layout, so an indexed pixel is a bounds
 * check and a 4-byte copy. SetPalette must run before SetTransparency, since it writes every entry
 * as opaque. Expand changes no state and can be called for row after row.
 */
#include "image/png/png_pixels.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kOpaque = 255;

void Put(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b,
         std::uint8_t a) {
  out[0] = b;
  out[1] = g;
  out[2] = r;
  out[3] = a;
}

std::uint16_t Sample16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

}  // namespace

void PngPixelDecoder::SetPalette(std::span<const std::uint8_t> rgb) {
  // An incomplete entry at the end is dropped: 8 bytes give 2 entries.
  palette_size_ = std::min<std::size_t>(rgb.size() / 3, palette_.size());
  for (std::size_t i = 0; i < palette_size_; ++i) {
    std::uint8_t pixel[4];
    Put(pixel, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], kOpaque);
    std::memcpy(&palette_[i], pixel, 4);
  }
}

void PngPixelDecoder::SetTransparency(std::span<const std::uint8_t> trns) {
  if (header_.colour_type == kPngIndexed) {
    // Only the alpha byte changes. Alphas beyond the palette's entries may be stored, but Expand
    // refuses those indices.
    for (std::size_t i = 0; i < trns.size() && i < palette_.size(); ++i) {
      reinterpret_cast<std::uint8_t*>(&palette_[i])[3] = trns[i];
    }
    return;
  }
  const std::size_t samples = header_.colour_type == kPngGrey ? 1 : 3;
  // Grey needs 2 bytes and true colour 6; with fewer, no key is set and the pixels stay opaque.
  if (trns.size() < samples * 2) return;
  keyed_ = true;
  for (std::size_t s = 0; s < samples; ++s) key_[s] = Sample16(&trns[s * 2]);
}

bool PngPixelDecoder::Expand(const std::uint8_t* row, std::uint32_t width,
                             std::uint8_t* out) const {
  const int depth = header_.bit_depth;
  switch (header_.colour_type) {
    case kPngGrey:
      if (depth < 8) {
        const unsigned mask = (1u << depth) - 1;
        // Exact for each depth, as 1, 3 and 15 all divide 255, so the largest sample becomes full
        // white.
        const unsigned scale = 255 / mask;
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
          const std::size_t bit = std::size_t{x} * depth;
          // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10:
          // byte 1, shifted right by 8 - 2 - 2 = 4. The key is compared with this raw value, not
          // the scaled grey.
          const unsigned v = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
          const auto grey = static_cast<std::uint8_t>(v * scale);
          Put(out, grey, grey, grey, keyed_ && v == key_[0] ? 0 : kOpaque);
        }
      } else if (depth == 8) {
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
          const std::uint8_t v = row[x];
          Put(out, v, v, v, keyed_ && v == key_[0] ? 0 : kOpaque);
        }
      } else {
        for (std::uint32_t x = 0; x < width; ++x, out += 4, row += 2) {
          // With a key of 0x1234, a sample of 0x1235 comes out as the same grey, 0x12, yet stays
          // opaque.
          Put(out, row[0], row[0], row[0],
              keyed_ && Sample16(row) == key_[0] ? 0 : kOpaque);
        }
      }
      return true;
    case kPngTrueColour:
      if (depth == 8) {
        for (std::uint32_t x = 0; x < width; ++x, out += 4, row += 3) {
          const bool key = keyed_ && row[0] == key_[0] && row[1] == key_[1] &&
                           row[2] == key_[2];
          Put(out, row[0], row[1], row[2], key ? 0 : kOpaque);
        }
      } else {
        for (std::uint32_t x = 0; x < width; ++x, out += 4, row += 6) {
          const bool key = keyed_ && Sample16(row) == key_[0] &&
                           Sample16(row + 2) == key_[1] &&
                           Sample16(row + 4) == key_[2];
          Put(out, row[0], row[2], row[4], key ? 0 : kOpaque);
        }
      }
      return true;
    case kPngIndexed: {
      const unsigned mask = (1u << depth) - 1;
      for (std::uint32_t x = 0; x < width; ++x, out += 4) {
        const std::size_t bit = std::size_t{x} * depth;
        const unsigned index =
            depth == 8 ? row[x]
                       : (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
        // Without a palette the size is 0 and every index fails. Pixels before the bad one have
        // already been written to `out`.
        if (index >= palette_size_) return false;
        std::memcpy(out, &palette_[index], 4);
      }
      return true;
    }
    case kPngGreyAlpha: {
      const std::size_t step = depth == 8 ? 2 : 4;
      // At 16 bits the alpha's high byte is at offset 2, after both bytes of grey.
      const std::size_t alpha = depth == 8 ? 1 : 2;
      for (std::uint32_t x = 0; x < width; ++x, out += 4, row += step) {
        Put(out, row[0], row[0], row[0], row[alpha]);
      }
      return true;
    }
    default: {  // true colour with alpha
      // Stepping by whole samples lands on each high byte: offsets 0, 2, 4 and 6 of an 8-byte
      // pixel at 16 bits.
      const std::size_t sample = depth == 8 ? 1 : 2;
      for (std::uint32_t x = 0; x < width; ++x, out += 4, row += 4 * sample) {
        Put(out, row[0], row[sample], row[2 * sample], row[3 * sample]);
      }
      return true;
    }
  }
}
