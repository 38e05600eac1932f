/*
 * Gives a cel's rows by one of three paths: copied from the kept block, read by the subclass's
 * `ReadRows` straight into the caller's buffer, or read into scratch memory and put through
 * `PutOnBlack`. The caller keeps the rows asked for inside the picture.
 */
#include "image/cel.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows put on black at a time: a cel's own rows are read into this much
// scratch memory first.
constexpr std::size_t kOnBlackBytes = std::size_t{256} << 10;

}  // namespace

Cel::Cel(int width, int height, std::string file_name, const FileId& identity,
         SheetPixels pixels)
    : width_(width),
      height_(height),
      file_name_(std::move(file_name)),
      identity_(identity),
      pixels_(pixels) {}

std::optional<FileRange> Cel::StoredRange(int, int) const {
  return std::nullopt;
}

void Cel::CopyRows(CelSources& sources, int first_row, int row_count,
                   std::uint8_t* to, std::size_t stride) const {
  const std::size_t row_bytes = std::size_t(width_) * PixelBytes();
  // Past here the width and the row count are at least 1, so the division and the clamp's bounds
  // below hold.
  if (row_bytes == 0 || row_count <= 0) return;
  if (kept_) {
    for (int i = 0; i < row_count; ++i, to += stride) {
      std::memcpy(to, kept_.get() + std::size_t(first_row + i) * row_bytes,
                  row_bytes);
    }
    return;
  }
  const std::size_t read_bytes = ReadPixelBytes();
  if (read_bytes == PixelBytes()) {
    ReadRows(sources, first_row, row_count, to, stride);
    return;
  }
  // Rows with alpha for a sheet without: read a few at a time, then put on
  // black into place.
  const std::size_t read_row = std::size_t(width_) * read_bytes;
  // At 1000 pixels a row takes 4000 bytes, so up to 65 rows go in a batch; a row larger than the
  // scratch size still goes alone.
  const int batch = static_cast<int>(
      std::clamp<std::size_t>(kOnBlackBytes / read_row, 1, row_count));
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(
      std::size_t(batch) * read_row);
  for (int done = 0; done < row_count; done += batch) {
    const int rows = std::min(batch, row_count - done);
    ReadRows(sources, first_row + done, rows, scratch.get(), read_row);
    for (int i = 0; i < rows; ++i) {
      PutOnBlack(scratch.get() + std::size_t(i) * read_row, width_,
                 to + std::size_t(done + i) * stride);
    }
  }
}

void PutOnBlack(const std::uint8_t* bgra, std::size_t count,
                std::uint8_t* bgr) {
  for (std::size_t i = 0; i < count; ++i, bgra += 4, bgr += 3) {
    const unsigned alpha = bgra[3];
    for (int c = 0; c < 3; ++c) {
      // The 127 rounds to the nearest: 201 at alpha 128 is 25728 / 255 = 100.89, and gives 101.
      bgr[c] = static_cast<std::uint8_t>((bgra[c] * alpha + 127) / 255);
    }
  }
}
