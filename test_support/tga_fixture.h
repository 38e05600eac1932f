#ifndef PLENKART_TEST_SUPPORT_TGA_FIXTURE_H_
#define PLENKART_TEST_SUPPORT_TGA_FIXTURE_H_

#include <cstdint>
#include <string>

/// Pixel bytes in which every byte of a small picture differs from its
/// neighbours, so that a row flip, a mirror, a swap of blue and red or a wrong
/// stride shows. `seed` tells pictures apart.
std::string PatternPixels(int width, int height, int seed);

/// Rows of `top_first_pixels` in the reverse order; pixels of `pixel_bytes`
/// bytes.
std::string ReverseRows(const std::string& top_first_pixels, int width,
                        int height, int pixel_bytes = 3);

/// Each row of `pixels`, `width` pixels long, end for end; pixels of
/// `pixel_bytes` bytes.
std::string MirrorRows(const std::string& pixels, int width,
                       int pixel_bytes = 3);

/// `values`, stored values of `value_bytes` bytes each, run-length encoded
/// as a TGA stores them: a run packet for every stretch of two or more equal
/// values, raw packets between, no packet longer than `longest` values, and
/// packets going on across the ends of rows.
std::string RunLengthEncoded(const std::string& values, int value_bytes,
                             int longest = 128);

struct TGAFixture {
  int width = 0;
  int height = 0;
  std::uint8_t image_type = 2;
  std::uint8_t depth = 24;
  std::uint8_t descriptor = 0x20;
  std::string id;  // image ID field
  std::uint8_t color_map_type = 0;
  std::uint16_t color_map_length = 0;
  std::uint8_t color_map_entry_size = 0;
  std::uint16_t color_map_first = 0;
  std::string color_map;  // its entries; filler bytes where empty
  std::string pixels;     // as stored in the file
  std::string trailer;    // bytes after the pixels

  /// The bytes of the file: header, ID, a colour map of filler bytes,
  /// pixels, trailer.
  std::string Bytes() const;
};

/// A type-2, 24-bit file of pattern pixels, stored top row first when
/// `top_first`, otherwise bottom row first (descriptor 0).
TGAFixture PatternTGA(int width, int height, int seed, bool top_first = true);

/// The bytes of a 2 x 2 pattern file whose header says `image_type`,
/// `depth` and `descriptor`, as files the tool refuses say.
std::string TGAWith(std::uint8_t image_type, std::uint8_t depth,
                    std::uint8_t descriptor = 0x20);

#endif  // PLENKART_TEST_SUPPORT_TGA_FIXTURE_H_
