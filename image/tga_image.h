#ifndef PLENKART_IMAGE_TGA_IMAGE_H_
#define PLENKART_IMAGE_TGA_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/kept_pixels.h"
#include "image/tga_header.h"
#include "platform/input_file_cache.h"

/// One uncompressed 24-bit TGA image: its header, and where its pixels are.
/// Rows count top row first, 3 bytes per pixel in file order (blue, green,
/// red), rows without padding.
///
/// A loaded cel keeps its pixels in memory only when they came with the
/// first read of its file and fit the budget, or when the file cannot be
/// read again (a pipe, a device); otherwise they stay in the file and are
/// read from there, row by row, when the merged image is written.
class TTGALoader {
 public:
  /// Opens a type-2, 24-bit file and checks its header against its size. A
  /// file stored bottom row first gets its descriptor set to exactly 0x20; a
  /// file stored top row first keeps its header as read.
  static std::unique_ptr<TTGALoader> CreateFromFile(
      const std::string& file_name, KeptPixelBudget& budget);

  /// A black image; only the low 16 bits of each side are kept.
  static std::unique_ptr<TTGALoader> CreateBlank(int width, int height);

  const TTGAHeader& Header() const { return header_; }
  int Width() const { return header_.Width; }
  int Height() const { return header_.Height; }
  const std::string& FileName() const { return file_name_; }

  /// Where the first stored row starts in the file.
  std::uint64_t PixelOffset() const { return pixel_offset_; }
  bool StoredBottomFirst() const { return bottom_first_; }
  /// The pixels in memory, top row first; null when they stay in the file
  /// (or the image has none).
  const std::uint8_t* KeptPixels() const { return kept_.get(); }

  /// Puts rows [first_row, first_row + row_count) at `to`, row i at
  /// `to + i * stride`, reading them from the file through `files` unless
  /// they are kept. The file must still hold the pixels its header promised
  /// at load; otherwise this fails with the file message a load would give.
  void CopyRows(InputFileCache& files, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const;

 private:
  // Lets the factories use std::make_unique while the constructor stays
  // theirs alone.
  struct Key {
    explicit Key() = default;
  };

 public:
  TTGALoader(Key, const TTGAHeader& header, std::string file_name,
             std::uint64_t pixel_offset, bool bottom_first,
             std::unique_ptr<std::uint8_t[]> kept)
      : header_(header),
        file_name_(std::move(file_name)),
        pixel_offset_(pixel_offset),
        bottom_first_(bottom_first),
        kept_(std::move(kept)) {}

 private:
  TTGAHeader header_;
  std::string file_name_;  // empty for a blank image
  std::uint64_t pixel_offset_;
  bool bottom_first_;
  std::unique_ptr<std::uint8_t[]> kept_;
};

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

#endif  // PLENKART_IMAGE_TGA_IMAGE_H_
