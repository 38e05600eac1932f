/*
 * Finds the bytes of a band of rows in an uncompressed TGA and turns right-to-left rows round in
 * memory. TGARowsAt builds on StoredRowsOf, which maps drawn rows to stored ones, and adds the
 * header's pixel offset.
 */
#include "image/tga/tga_rows.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/file_error.h"

StoredRows StoredRowsOf(int height, bool bottom_first, int first_row,
                        int row_count) {
  if (!bottom_first) return {first_row, false};
  // Of 100 rows, drawn rows 10 to 29 are stored as rows 100 - 10 - 20 = 70 to 89, with drawn row
  // 29 at 70. The band must lie within the height, or the result turns negative.
  return {height - first_row - row_count, true};
}

TGARowsInFile TGARowsAt(const TTGAHeader& header, std::size_t value_bytes,
                        int first_row, int row_count) {
  const std::uint64_t row_bytes = std::uint64_t{header.Width} * value_bytes;
  const StoredRows stored =
      StoredRowsOf(header.Height, BottomFirst(header), first_row, row_count);
  return {TGAPixelDataOffset(header) +
              std::uint64_t(stored.first_stored) * row_bytes,
          std::uint64_t(row_count) * row_bytes, stored.reversed};
}

std::uint64_t TGAPixelsEnd(const TTGAHeader& header, std::size_t value_bytes) {
  return TGAPixelDataOffset(header) +
         std::uint64_t{header.Width} * header.Height * value_bytes;
}

void ThrowShortTGA(const std::string& file_name, const TTGAHeader& header,
                   std::uint64_t size, std::uint64_t end) {
  throw Failure(kReadBeyondEndOfFile, file_name,
                "the file holds " + std::to_string(size) +
                    " bytes, where its header promises " +
                    std::to_string(header.Width) + " x " +
                    std::to_string(header.Height) + " pixels ending at byte " +
                    std::to_string(end));
}

void MirrorRows(std::uint8_t* first, std::size_t width, std::size_t rows,
                std::size_t stride, std::size_t pixel_bytes) {
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = first + r * stride;
    // Five pixels swap 0 with 4 and 1 with 3, and 2 stays. The width must be at least 1, since
    // width - 1 is unsigned.
    for (std::size_t left = 0, right = width - 1; left < right;
         ++left, --right) {
      std::swap_ranges(row + left * pixel_bytes, row + (left + 1) * pixel_bytes,
                       row + right * pixel_bytes);
    }
  }
}
