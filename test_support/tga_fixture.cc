/*
 * Makes TGA test files and the pixel data to compare them with. PatternPixels gives predictable
 * bytes, the row helpers rearrange them, and TGAFixture::Bytes puts a header in front. Header
 * fields are written as set, without being checked against the pixels, so contradictory files can
 * be made too.
 */
#include "test_support/tga_fixture.h"

std::string PatternPixels(int width, int height, int seed) {
  std::string pixels;
  const int bytes = width * height * 3;
  for (int i = 0; i < bytes; ++i) {
    // Neighbouring bytes differ by 7 modulo 256: seed 1 starts 32, 39, 46. The sequence repeats
    // after 256 bytes.
    pixels += static_cast<char>((i * 7 + seed * 31 + 1) & 0xff);
  }
  return pixels;
}

std::string ReverseRows(const std::string& pixels, int width, int height,
                        int pixel_bytes) {
  const std::size_t row = std::size_t(width) * pixel_bytes;
  std::string reversed;
  for (int y = height - 1; y >= 0; --y) reversed += pixels.substr(y * row, row);
  return reversed;
}

std::string TGAFixture::Bytes() const {
  // TGA stores 16-bit fields low byte first: 300 becomes 0x2c 0x01.
  auto put16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
  };
  std::string b;
  // The length has one byte, so an ID can hold at most 255 bytes.
  b += static_cast<char>(id.size());
  b += static_cast<char>(color_map_type);
  b += static_cast<char>(image_type);
  put16(b, color_map_first);
  put16(b, color_map_length);
  b += static_cast<char>(color_map_entry_size);
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<unsigned>(width));
  put16(b, static_cast<unsigned>(height));
  b += static_cast<char>(depth);
  b += static_cast<char>(descriptor);
  b += id;
  // Entry sizes round up to whole bytes: 4 entries of 15 bits get 8 filler bytes. A map that is
  // given is written whole, whatever the length field says.
  b += color_map.empty() ? std::string(std::size_t(color_map_length) *
                                           ((color_map_entry_size + 7) / 8),
                                       '\x5a')
                         : color_map;
  b += pixels;
  b += trailer;
  return b;
}

TGAFixture PatternTGA(int width, int height, int seed, bool top_first) {
  TGAFixture f;
  f.width = width;
  f.height = height;
  f.descriptor = top_first ? 0x20 : 0x00;
  const std::string pixels = PatternPixels(width, height, seed);
  // Both orders describe the same picture, so a reader should return the same top-first pixels for
  // either.
  f.pixels = top_first ? pixels : ReverseRows(pixels, width, height);
  return f;
}

std::string MirrorRows(const std::string& pixels, int width, int pixel_bytes) {
  std::string out;
  const std::size_t row = std::size_t(width) * pixel_bytes;
  for (std::size_t at = 0; at < pixels.size(); at += row) {
    for (int x = width - 1; x >= 0; --x) {
      // Moves whole pixels, so the byte order within each one is kept.
      out += pixels.substr(at + x * pixel_bytes, pixel_bytes);
    }
  }
  return out;
}

// With one-byte values, A A B C C C becomes 0x81 A, 0x00 B, 0x82 C. A packet header keeps the
// count less one in seven bits, so longest must lie between 1 and 128.
std::string RunLengthEncoded(const std::string& values, int value_bytes,
                             int longest) {
  const std::size_t n = values.size() / value_bytes;
  const auto value = [&](std::size_t i) {
    return values.substr(i * value_bytes, value_bytes);
  };
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    std::size_t same = 1;
    while (i + same < n && same < std::size_t(longest) &&
           value(i + same) == value(i)) {
      ++same;
    }
    if (same >= 2) {
      out += static_cast<char>(0x80 | (same - 1));
      out += value(i);
      i += same;
      continue;
    }
    std::size_t raw = 1;
    // Stops the raw packet just before a pair of equal values, leaving that pair to start a run
    // packet on the next pass.
    while (i + raw < n && raw < std::size_t(longest) &&
           !(i + raw + 1 < n && value(i + raw) == value(i + raw + 1))) {
      ++raw;
    }
    out += static_cast<char>(raw - 1);
    out += values.substr(i * value_bytes, raw * value_bytes);
    i += raw;
  }
  return out;
}

std::string TGAWith(std::uint8_t image_type, std::uint8_t depth,
                    std::uint8_t descriptor) {
  TGAFixture f = PatternTGA(2, 2, 1);
  // The 12 pixel bytes stay the same whatever type and depth the header is given.
  f.image_type = image_type;
  f.depth = depth;
  f.descriptor = descriptor;
  return f.Bytes();
}
