#include "image/tga/tga_pixel_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint8_t kOpaque = 255;

std::uint8_t Spread5(unsigned bits) {
  return static_cast<std::uint8_t>((bits & 31u) * 255u / 31u);
}

// One stored value of `bytes` bytes, little-endian as a TGA stores it, as a
// sheet pixel in memory order (blue, green, red, alpha).
void Decode(const std::uint8_t* in, std::size_t bytes, bool grey,
            bool top_bit_alpha, std::uint8_t* out) {
  if (grey) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = bytes == 2 ? in[1] : kOpaque;
    return;
  }
  switch (bytes) {
    case 2: {
      const unsigned value = in[0] | (in[1] << 8);
      out[0] = Spread5(value);
      out[1] = Spread5(value >> 5);
      out[2] = Spread5(value >> 10);
      out[3] = top_bit_alpha && !(value & 0x8000) ? 0 : kOpaque;
      return;
    }
    case 3:
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = kOpaque;
      return;
    default:
      std::memcpy(out, in, 4);
      return;
  }
}

// 24-bit values as opaque sheet pixels, from memory apart: four pixels from
// three 32-bit words (the baseline instruction set has no byte shuffle, and
// a loop of bytes is what the compiler makes of one).
void Widen(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint32_t kAlpha = 0xff000000;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, in += 12, out += 16) {
    std::uint32_t w[3];
    std::memcpy(w, in, sizeof w);
    const std::uint32_t p[4] = {
        w[0] | kAlpha, (w[0] >> 24) | (w[1] << 8) | kAlpha,
        (w[1] >> 16) | (w[2] << 16) | kAlpha, (w[2] >> 8) | kAlpha};
    std::memcpy(out, p, sizeof p);
  }
  for (; i < count; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = kOpaque;
  }
}

}  // namespace

std::size_t TGAPixelDecoder::ReachableMapBytes(const TGAPixelFormat& format) {
  if (format.kind != TGAPixelFormat::Kind::kMapped || format.map_first > 255) {
    return 0;
  }
  const std::size_t entries =
      std::min<std::size_t>(format.map_length, 256u - format.map_first);
  return entries * format.map_entry_bytes;
}

TGAPixelDecoder::TGAPixelDecoder(const TGAPixelFormat& format,
                                 std::span<const std::uint8_t> colour_map)
    : format_(format) {
  if (format.kind != TGAPixelFormat::Kind::kMapped) return;
  const std::size_t entries = colour_map.size() / format.map_entry_bytes;
  for (std::size_t e = 0; e < entries && format.map_first + e < 256; ++e) {
    const std::size_t index = format.map_first + e;
    std::uint8_t pixel[4];
    Decode(colour_map.data() + e * format.map_entry_bytes,
           format.map_entry_bytes, false, false, pixel);
    std::memcpy(&palette_[index], pixel, 4);
    mapped_[index] = true;
  }
}

bool TGAPixelDecoder::InMap(const std::uint8_t* values,
                            std::size_t count) const {
  if (format_.kind != TGAPixelFormat::Kind::kMapped) return true;
  return std::all_of(values, values + count,
                     [this](std::uint8_t v) { return mapped_[v]; });
}

void TGAPixelDecoder::Expand(std::uint8_t* pixels, std::size_t count) const {
  const std::size_t bytes = format_.stored_bytes;
  const bool grey = format_.kind == TGAPixelFormat::Kind::kGrey;
  // The kinds most cels are: 32-bit pixels are sheet pixels already, and
  // 24-bit ones gain an opaque alpha.
  if (format_.kind == TGAPixelFormat::Kind::kTrueColour && bytes == 4) {
    if (format_.opaque) {
      for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = kOpaque;
    }
    return;
  }
  if (format_.kind == TGAPixelFormat::Kind::kTrueColour && bytes == 3) {
    for (std::size_t i = count; i-- > 0;) {
      std::uint8_t* out = pixels + i * kSheetPixelBytes;
      const std::uint8_t* in = pixels + i * 3;
      out[3] = kOpaque;
      out[2] = in[2];
      out[1] = in[1];
      out[0] = in[0];
    }
    return;
  }
  // From the last pixel back, so that no stored value is overwritten before
  // it is read: each sheet pixel is at least as long as a stored one.
  for (std::size_t i = count; i-- > 0;) {
    const std::uint8_t* in = pixels + i * bytes;
    std::uint8_t* out = pixels + i * kSheetPixelBytes;
    if (format_.kind == TGAPixelFormat::Kind::kMapped) {
      std::memcpy(out, &palette_[in[0]], 4);
    } else {
      std::uint8_t decoded[4];
      Decode(in, bytes, grey, format_.top_bit_alpha, decoded);
      std::memcpy(out, decoded, 4);
    }
  }
}

void TGAPixelDecoder::Expand(const std::uint8_t* values, std::size_t count,
                             std::uint8_t* out) const {
  if (format_.kind == TGAPixelFormat::Kind::kTrueColour &&
      format_.stored_bytes == 3) {
    Widen(values, count, out);
    return;
  }
  // Any other kind as in place, once its values are where the pixels go.
  std::memcpy(out, values, count * format_.stored_bytes);
  Expand(out, count);
}
