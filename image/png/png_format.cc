/*
 * Converts an IHDR chunk between its 13 bytes and a PngHeader, judges whether the values are ones
 * a PNG may have, and recognises a PNG by its first bytes. Decoding copies the fields unchecked,
 * so InvalidPngHeader should accept a decoded header before row sizes are worked out from it. The
 * checksum stands apart and works on bytes of any length.
 */
#include "image/png/png_format.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr char kHeaderType[] = "IHDR";
constexpr std::size_t kHeaderTypeAt = 12;  // after the signature and length

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> first) {
  return first.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), first.begin());
}

bool LooksLikePng(std::span<const std::uint8_t> first) {
  // The second test needs 16 bytes, and the size check stops a shorter span before any are read.
  // The type is sought only at its fixed offset, so a signature with bytes changed in place still
  // passes.
  return HasPngSignature(first) || (first.size() >= kHeaderTypeAt + 4 &&
                                    std::equal(kHeaderType, kHeaderType + 4,
                                               first.begin() + kHeaderTypeAt));
}

int PngHeader::Channels() const {
  switch (colour_type) {
    case kPngTrueColour:
      return 3;
    case kPngGreyAlpha:
      return 2;
    case kPngTrueColourAlpha:
      return 4;
    // Grey has one sample and an indexed pixel one index; an unknown type also counts as 1.
    default:
      return 1;
  }
}

PngHeader DecodePngHeader(std::span<const std::uint8_t, kPngHeaderBytes> d) {
  PngHeader h;
  h.width = GetBigEndian32(d.data());
  h.height = GetBigEndian32(d.data() + 4);
  h.bit_depth = d[8];
  h.colour_type = d[9];
  h.compression = d[10];
  h.filter = d[11];
  h.interlace = d[12];
  return h;
}

std::array<std::uint8_t, kPngHeaderBytes> EncodePngHeader(const PngHeader& h) {
  std::array<std::uint8_t, kPngHeaderBytes> d{};
  PutBigEndian32(d.data(), h.width);
  PutBigEndian32(d.data() + 4, h.height);
  d[8] = h.bit_depth;
  d[9] = h.colour_type;
  d[10] = h.compression;
  d[11] = h.filter;
  d[12] = h.interlace;
  return d;
}

std::optional<std::string> InvalidPngHeader(const PngHeader& h) {
  constexpr std::uint32_t kLargest = 0x7FFFFFFF;
  if (h.width == 0 || h.height == 0 || h.width > kLargest ||
      h.height > kLargest) {
    return "its header gives a size of " + std::to_string(h.width) + " x " +
           std::to_string(h.height) +
           ", where a PNG is 1 to 2147483647 "
           "pixels each way";
  }
  const int d = h.bit_depth;
  bool depth_ok = false;
  switch (h.colour_type) {
    case kPngGrey:
      depth_ok = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
      break;
    case kPngIndexed:
      depth_ok = d == 1 || d == 2 || d == 4 || d == 8;
      break;
    case kPngTrueColour:
    case kPngGreyAlpha:
    case kPngTrueColourAlpha:
      depth_ok = d == 8 || d == 16;
      break;
    default:
      // Returning here leaves the depth message below to known colour types.
      return "its header gives colour type " + std::to_string(h.colour_type) +
             ", where a PNG has 0, 2, 3, 4 or 6";
  }
  if (!depth_ok) {
    return "its header gives " + std::to_string(d) +
           " bits per sample for colour type " + std::to_string(h.colour_type) +
           ", which no PNG has";
  }
  if (h.compression != 0 || h.filter != 0) {
    return "its header gives compression method " +
           std::to_string(h.compression) + " and filter method " +
           std::to_string(h.filter) + ", where a PNG has 0 and 0";
  }
  if (h.interlace > 1) {
    return "its header gives interlace method " + std::to_string(h.interlace) +
           ", where a PNG has 0 or 1";
  }
  return std::nullopt;
}

// Start with 0 and pass each result back in for data held in several places, as the sheet writer
// does with a chunk's type and data. With size 0 the loop is skipped and `crc` comes back
// unchanged, even for null `data`, where zlib's crc32 would return its starting value 0.
std::uint32_t PngCrc(std::uint32_t crc, const std::uint8_t* data,
                     std::size_t size) {
  // zlib takes at most 4 GiB at a time.
  while (size > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, data, n));
    data += n;
    size -= n;
  }
  return crc;
}
