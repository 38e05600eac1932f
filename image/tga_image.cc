#include "image/tga_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"

namespace {

// The first read brings the header and, for a small cel, all of its pixels.
constexpr std::size_t kFirstRead = 4096;

void SwapRowsInPlace(std::uint8_t* pixels, std::size_t row_bytes,
                     std::size_t rows) {
  for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes,
                     pixels + bottom * row_bytes);
  }
}

}  // namespace

StoredRows StoredRowsOf(int height, bool bottom_first, int first_row,
                        int row_count) {
  if (!bottom_first) return {first_row, false};
  return {height - first_row - row_count, true};
}

std::unique_ptr<TTGALoader> TTGALoader::CreateFromFile(
    const std::string& file_name, KeptPixelBudget& budget) {
  InputFile file(file_name);
  std::array<std::uint8_t, kFirstRead> prefix;
  // Asking a regular file for no more than it holds saves the read that
  // would only find its end.
  const std::size_t prefix_size = file.ReadUpTo(
      prefix.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                         prefix.size(), file.Size().value_or(prefix.size()))));
  if (prefix_size < kTGAHeaderSize) throw Failure(kReadBeyondEndOfFile);
  TGAHeaderBytes header_bytes;
  std::copy_n(prefix.begin(), kTGAHeaderSize, header_bytes.begin());
  TTGAHeader header = DecodeTGAHeader(header_bytes);
  if (header.ImageType != 2) {
    throw Failure(file_name + " is not a type 2 file !");
  }
  if (header.PixelDepth != 24) {
    throw Failure(file_name + " is not a 24 bit file !");
  }
  const bool bottom_first = (header.ImageDescriptor & kTopRowFirst) == 0;
  if (bottom_first) header.ImageDescriptor = kTopRowFirst;

  const std::uint64_t offset = TGAPixelDataOffset(header);
  const std::uint64_t pixel_bytes = TGAPixelBytes(header);
  const auto make = [&](std::unique_ptr<std::uint8_t[]> kept) {
    if (kept && bottom_first) {
      SwapRowsInPlace(kept.get(), std::size_t{header.Width} * 3, header.Height);
    }
    return std::make_unique<TTGALoader>(Key(), header, file_name, offset,
                                        bottom_first, std::move(kept));
  };
  if (pixel_bytes == 0) return make(nullptr);

  const std::optional<std::uint64_t> size = file.Size();
  if (size) {
    // A regular file: its size must hold what the header promises; the
    // pixels stay in it unless they came with the first read and fit.
    if (*size < offset + pixel_bytes) throw Failure(kReadBeyondEndOfFile);
    if (offset + pixel_bytes > prefix_size || !budget.Take(pixel_bytes)) {
      return make(nullptr);
    }
  }
  // Kept pixels: those of the first read, and for a file that cannot be read
  // again (a pipe, a device) all the rest from it now.
  auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(pixel_bytes));
  std::size_t have = 0;
  if (offset < prefix_size) {
    have = static_cast<std::size_t>(
        std::min<std::uint64_t>(prefix_size - offset, pixel_bytes));
    std::copy_n(prefix.begin() + offset, have, kept.get());
  }
  if (have < pixel_bytes) {
    if (offset > prefix_size) file.Seek(offset);
    file.ReadExact(kept.get() + have,
                   static_cast<std::size_t>(pixel_bytes) - have);
  }
  return make(std::move(kept));
}

std::unique_ptr<TTGALoader> TTGALoader::CreateBlank(int width, int height) {
  TTGAHeader header;
  header.ImageType = 2;
  header.Width = static_cast<std::uint16_t>(width);
  header.Height = static_cast<std::uint16_t>(height);
  header.PixelDepth = 24;
  header.ImageDescriptor = kTopRowFirst;
  return std::make_unique<TTGALoader>(Key(), header, std::string(),
                                      kTGAHeaderSize, false, nullptr);
}

void TTGALoader::CopyRows(InputFileCache& files, int first_row, int row_count,
                          std::uint8_t* to, std::size_t stride) const {
  const std::size_t row_bytes = std::size_t{header_.Width} * 3;
  if (row_bytes == 0 || row_count <= 0) return;
  if (kept_ || file_name_.empty()) {
    for (int i = 0; i < row_count; ++i, to += stride) {
      if (kept_) {
        std::memcpy(to, kept_.get() + (first_row + i) * row_bytes, row_bytes);
      } else {
        std::memset(to, 0, row_bytes);
      }
    }
    return;
  }
  InputFile& file = files.Open(file_name_);
  // The file may have changed since it was loaded.
  const std::uint64_t end = pixel_offset_ + TGAPixelBytes(header_);
  if (file.Size() && *file.Size() < end) throw Failure(kReadBeyondEndOfFile);
  const StoredRows stored =
      StoredRowsOf(header_.Height, bottom_first_, first_row, row_count);
  const auto step = static_cast<std::ptrdiff_t>(stride);
  std::uint8_t* first_to = stored.reversed ? to + (row_count - 1) * step : to;
  file.ReadRowsAt(
      pixel_offset_ + std::uint64_t(stored.first_stored) * row_bytes, row_bytes,
      static_cast<std::size_t>(row_count), first_to,
      stored.reversed ? -step : step);
}
