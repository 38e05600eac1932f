#ifndef PLENKART_IMAGE_TGA_TGA_ROWS_H_
#define PLENKART_IMAGE_TGA_TGA_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/tga_header.h"

/// Where rows [first_row, first_row + row_count) of an image `height` rows
/// high stand in its file: they are stored together from row `first_stored`
/// on, and in reverse order when the file holds its bottom row first.
struct StoredRows {
  int first_stored;
  bool reversed;
  bool operator==(const StoredRows&) const = default;
};
StoredRows StoredRowsOf(int height, bool bottom_first, int first_row,
                        int row_count);

/// Whether a TGA stores its bottom row first, and each row right to left.
inline bool BottomFirst(const TTGAHeader& header) {
  return (header.ImageDescriptor & kTopRowFirst) == 0;
}
inline bool RightToLeft(const TTGAHeader& header) {
  return (header.ImageDescriptor & kRightToLeft) != 0;
}

/// The bytes of rows [first_row, first_row + row_count) of an uncompressed
/// TGA whose pixels are `value_bytes` long: where they start in the file,
/// how many, and whether they stand bottom row first. The one place that
/// knows, for reading them and for reading them ahead.
struct TGARowsInFile {
  std::uint64_t offset;
  std::uint64_t length;
  bool reversed;
};
TGARowsInFile TGARowsAt(const TTGAHeader& header, std::size_t value_bytes,
                        int first_row, int row_count);

/// Where the pixels of an uncompressed TGA whose pixels are `value_bytes`
/// long end in its file.
std::uint64_t TGAPixelsEnd(const TTGAHeader& header, std::size_t value_bytes);

/// "Read beyond end of file" for a file of `size` bytes whose header
/// promises pixels ending at byte `end`.
[[noreturn]] void ThrowShortTGA(const std::string& file_name,
                                const TTGAHeader& header, std::uint64_t size,
                                std::uint64_t end);

/// Turns each of `rows` rows of `width` pixels of `pixel_bytes` bytes,
/// `stride` bytes apart, end for end: the rows of a file stored right to
/// left, as drawn.
void MirrorRows(std::uint8_t* first, std::size_t width, std::size_t rows,
                std::size_t stride, std::size_t pixel_bytes = 3);

#endif  // PLENKART_IMAGE_TGA_TGA_ROWS_H_
