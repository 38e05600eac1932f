#include "image/tga_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "image/refused_cel.h"
#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"

namespace {

void SwapRowsInPlace(std::uint8_t* pixels, std::size_t row_bytes,
                     std::size_t rows) {
  for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes,
                     pixels + bottom * row_bytes);
  }
}

[[noreturn]] void ThrowShortCel(const std::string& file_name,
                                const TTGAHeader& header, std::uint64_t size) {
  throw Failure(
      kReadBeyondEndOfFile, file_name,
      "the file holds " + std::to_string(size) +
          " bytes, where its header promises " + std::to_string(header.Width) +
          " x " + std::to_string(header.Height) + " pixels ending at byte " +
          std::to_string(TGAPixelDataOffset(header) + TGAPixelBytes(header)));
}

}  // namespace

StoredRows StoredRowsOf(int height, bool bottom_first, int first_row,
                        int row_count) {
  if (!bottom_first) return {first_row, false};
  return {height - first_row - row_count, true};
}

void MirrorRows(std::uint8_t* first, std::size_t width, std::size_t rows,
                std::size_t stride, std::size_t pixel_bytes) {
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = first + r * stride;
    for (std::size_t left = 0, right = width - 1; left < right;
         ++left, --right) {
      std::swap_ranges(row + left * pixel_bytes, row + (left + 1) * pixel_bytes,
                       row + right * pixel_bytes);
    }
  }
}

std::unique_ptr<TTGALoader> TTGALoader::CreateFromFile(
    const std::string& file_name, KeptPixelBudget& budget,
    InputFileCache& files, bool alpha) {
  if (alpha) return CreateDecoded(file_name, budget, files);
  std::unique_ptr<InputFile> opened = files.OpenUncached(file_name);
  InputFile& file = *opened;
  std::array<std::uint8_t, kTGAFirstRead> prefix;
  // Asking a regular file for no more than it holds saves the read that
  // would only find its end.
  const std::size_t prefix_size = file.ReadUpTo(
      prefix.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                         prefix.size(), file.Size().value_or(prefix.size()))));
  if (prefix_size < kTGAHeaderSize) {
    throw Failure(kReadBeyondEndOfFile, file_name,
                  "the file holds " + std::to_string(prefix_size) +
                      " bytes, fewer than a TGA header's 18");
  }
  TGAHeaderBytes header_bytes;
  std::copy_n(prefix.begin(), kTGAHeaderSize, header_bytes.begin());
  const TTGAHeader header = DecodeTGAHeader(header_bytes);
  if (header.ImageType != 2 || header.PixelDepth != 24) {
    throw Failure(
        file_name + (header.ImageType != 2 ? " is not a type 2 file !"
                                           : " is not a 24 bit file !"),
        file_name,
        DescribeRefusedCel(std::span(prefix.data(), prefix_size), header));
  }

  const std::uint64_t offset = TGAPixelDataOffset(header);
  const std::uint64_t pixel_bytes = TGAPixelBytes(header);
  const auto make = [&](std::unique_ptr<std::uint8_t[]> kept) {
    auto image = std::make_unique<TTGALoader>(Key(), header, file_name,
                                              file.Identity(), std::move(kept));
    if (image->kept_) {
      const std::size_t row_bytes = std::size_t{header.Width} * 3;
      if (image->BottomFirst()) {
        SwapRowsInPlace(image->kept_.get(), row_bytes, header.Height);
      }
      if (image->RightToLeft()) {
        MirrorRows(image->kept_.get(), header.Width, header.Height, row_bytes);
      }
    }
    return image;
  };
  if (pixel_bytes == 0) return make(nullptr);

  const std::optional<std::uint64_t> size = file.Size();
  if (size) {
    // A regular file: its size must hold what the header promises; the
    // pixels stay in it unless they came with the first read and fit.
    if (*size < offset + pixel_bytes) ThrowShortCel(file_name, header, *size);
    if (offset + pixel_bytes > prefix_size || !budget.Take(pixel_bytes)) {
      auto image = make(nullptr);
      files.Keep(file_name, std::move(opened));
      return image;
    }
  }
  // Kept pixels: those of the first read, and for a file that cannot be read
  // again (a pipe, a device) all the rest from it now, read forward past
  // what stands before them.
  auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(pixel_bytes));
  std::size_t have = 0;
  if (offset < prefix_size) {
    have = static_cast<std::size_t>(
        std::min<std::uint64_t>(prefix_size - offset, pixel_bytes));
    std::copy_n(prefix.begin() + offset, have, kept.get());
  }
  for (std::uint64_t skip = offset > prefix_size ? offset - prefix_size : 0;
       skip > 0;) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(skip, prefix.size()));
    file.ReadExact(prefix.data(), chunk);
    skip -= chunk;
  }
  if (have < pixel_bytes) {
    file.ReadExact(kept.get() + have,
                   static_cast<std::size_t>(pixel_bytes) - have);
  }
  return make(std::move(kept));
}

TTGALoader::RowsInFile TTGALoader::StoredAt(int first_row,
                                            int row_count) const {
  const std::uint64_t row_bytes =
      std::uint64_t{header_.Width} * (format_ ? format_->stored_bytes : 3);
  const StoredRows stored =
      StoredRowsOf(header_.Height, BottomFirst(), first_row, row_count);
  return {TGAPixelDataOffset(header_) +
              std::uint64_t(stored.first_stored) * row_bytes,
          std::uint64_t(row_count) * row_bytes, stored.reversed};
}

std::optional<FileRange> TTGALoader::StoredRange(int first_row,
                                                 int row_count) const {
  if (kept_ || header_.Width == 0 || row_count <= 0) return std::nullopt;
  // Where run-length encoded rows stand is known only by decoding them.
  if (format_ && format_->run_length_encoded) return std::nullopt;
  const RowsInFile rows = StoredAt(first_row, row_count);
  return FileRange{file_name_, rows.offset, rows.length};
}

void TTGALoader::CopyRows(InputFileCache& files, int first_row, int row_count,
                          std::uint8_t* to, std::size_t stride) const {
  if (format_) {
    CopyDecodedRows(files, first_row, row_count, to, stride);
    return;
  }
  const std::size_t row_bytes = std::size_t{header_.Width} * 3;
  if (row_bytes == 0 || row_count <= 0) return;
  if (kept_) {
    for (int i = 0; i < row_count; ++i, to += stride) {
      std::memcpy(to, kept_.get() + (first_row + i) * row_bytes, row_bytes);
    }
    return;
  }
  InputFile& file = files.Open(file_name_);
  // The file may have changed since it was loaded.
  const std::uint64_t end =
      TGAPixelDataOffset(header_) + TGAPixelBytes(header_);
  if (file.Size() && *file.Size() < end) {
    ThrowShortCel(file_name_, header_, *file.Size());
  }
  const RowsInFile rows = StoredAt(first_row, row_count);
  const auto step = static_cast<std::ptrdiff_t>(stride);
  std::uint8_t* first_to = rows.reversed ? to + (row_count - 1) * step : to;
  file.ReadRowsAt(rows.offset, row_bytes, static_cast<std::size_t>(row_count),
                  first_to, rows.reversed ? -step : step);
  if (RightToLeft()) {
    MirrorRows(to, header_.Width, static_cast<std::size_t>(row_count), stride);
  }
}
