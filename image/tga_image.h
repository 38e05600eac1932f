#ifndef PLENKART_IMAGE_TGA_IMAGE_H_
#define PLENKART_IMAGE_TGA_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/kept_pixels.h"
#include "image/tga_header.h"
#include "image/tga_pixel_format.h"
#include "image/tga_run_length.h"
#include "platform/file_identity.h"
#include "platform/file_range.h"
#include "platform/input_file_cache.h"

/// Bytes of a cel's file read first when it is loaded: the header and, for a
/// small cel, all of its pixels.
inline constexpr std::size_t kTGAFirstRead = 4096;

/// One TGA cel: its header, and where its pixels are. Rows count top row
/// first and pixels left to right, whatever order the file stores them in.
/// For the 24-bit sheet a cel is uncompressed 24-bit true colour, 3 bytes per
/// pixel in file order (blue, green, red); for the 32-bit sheet a cel is of
/// any common kind (`TGAPixelFormat`), decoded into 4 bytes per pixel (blue,
/// green, red, alpha). Rows have no padding.
///
/// A loaded cel keeps its pixels in memory only when they came with the
/// first read of its file and fit the budget, or when the file cannot be
/// read again (a pipe, a device); otherwise they stay in the file and are
/// read from there, row by row, when the merged image is written. A
/// run-length encoded cel keeps where its stream stands, not its pixels, and
/// goes on from there band after band.
class TTGALoader {
 public:
  /// Opens a file for the 24-bit sheet (a type-2, 24-bit file) or, with
  /// `alpha`, for the 32-bit sheet, and checks its header against its size
  /// (every pixel of a run-length encoded or colour-mapped one); the header
  /// is kept as read. A file whose pixels are not kept is handed to `files`,
  /// which may keep it open for `CopyRows`.
  static std::unique_ptr<TTGALoader> CreateFromFile(
      const std::string& file_name, KeptPixelBudget& budget,
      InputFileCache& files, bool alpha = false);

  int Width() const { return header_.Width; }
  /// The name it was loaded from, as given.
  const std::string& FileName() const { return file_name_; }
  /// The file it was loaded from.
  const FileId& Identity() const { return identity_; }
  int Height() const { return header_.Height; }

  /// Bytes of a pixel in the sheet the cel was loaded for: 3 or 4.
  std::size_t SheetPixelBytes() const { return format_ ? 4 : 3; }

  /// Puts rows [first_row, first_row + row_count) at `to`, row i at
  /// `to + i * stride`, `SheetPixelBytes` per pixel, reading them from the
  /// file through `files` unless they are kept. The file must still hold the
  /// pixels its header promised at load; otherwise this fails with the file
  /// message a load would give.
  void CopyRows(InputFileCache& files, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const;

  /// Where in its file `CopyRows` would read those rows; none when they are
  /// kept.
  std::optional<FileRange> StoredRange(int first_row, int row_count) const;

 private:
  // Lets the factories use std::make_unique while the constructor stays
  // theirs alone.
  struct Key {
    explicit Key() = default;
  };

 public:
  TTGALoader(Key, const TTGAHeader& header, std::string file_name,
             const FileId& identity, std::unique_ptr<std::uint8_t[]> kept)
      : header_(header),
        file_name_(std::move(file_name)),
        identity_(identity),
        kept_(std::move(kept)) {}

 private:
  // The 32-bit sheet's load and rows (tga_image_decoded.cc).
  static std::unique_ptr<TTGALoader> CreateDecoded(const std::string& file_name,
                                                   KeptPixelBudget& budget,
                                                   InputFileCache& files);
  void CopyDecodedRows(InputFileCache& files, int first_row, int row_count,
                       std::uint8_t* to, std::size_t stride) const;

  bool BottomFirst() const {
    return (header_.ImageDescriptor & kTopRowFirst) == 0;
  }
  bool RightToLeft() const {
    return (header_.ImageDescriptor & kRightToLeft) != 0;
  }
  // Where rows [first_row, first_row + row_count) stand in the file: the one
  // place that knows, for reading them and for reading them ahead.
  struct RowsInFile {
    std::uint64_t offset;
    std::uint64_t length;
    bool reversed;  // stored bottom row first
  };
  RowsInFile StoredAt(int first_row, int row_count) const;

  TTGAHeader header_;
  std::string file_name_;
  FileId identity_;
  std::unique_ptr<std::uint8_t[]> kept_;  // top first, left to right
  // For the 32-bit sheet: how the file stores its pixels, and for a
  // run-length encoded one where its stream stood after the last rows read
  // and, stored bottom row first, every `mark_rows_` stored rows from the
  // first.
  std::optional<TGAPixelFormat> format_;
  mutable RunLengthPosition cursor_;
  std::vector<RunLengthPosition> marks_;
  int mark_rows_ = 0;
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

/// Turns each of `rows` rows of `width` pixels of `pixel_bytes` bytes,
/// `stride` bytes apart, end for end: the rows of a file stored right to
/// left, as drawn.
void MirrorRows(std::uint8_t* first, std::size_t width, std::size_t rows,
                std::size_t stride, std::size_t pixel_bytes = 3);

#endif  // PLENKART_IMAGE_TGA_IMAGE_H_
