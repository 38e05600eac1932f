#ifndef PLENKART_IMAGE_PNG_WRITER_H_
#define PLENKART_IMAGE_PNG_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "image/cel.h"
#include "image/parallel_deflate.h"
#include "image/png_format.h"
#include "image/sheet_encoder.h"
#include "platform/job_pool.h"
#include "platform/output_file.h"

/// Rows of a sheet deflated as one piece, at the least: about this many
/// bytes of filtered rows.
inline constexpr std::size_t kPngPieceBytes = std::size_t{128} << 10;

/// The sheet as a PNG: 8-bit RGB (colour type 2) from bands of 3-byte
/// pixels, RGBA (colour type 6) from bands with alpha, not interlaced, with
/// nothing but its IHDR, IDAT and IEND chunks. Rows are filtered, each with
/// the filter that suits it best by its own bytes, and deflated in pieces of
/// whole rows side by side on the helpers; each piece goes out as one IDAT
/// chunk as soon as it and those before it are done. Pieces are cut by rows
/// alone, so the file's bytes depend only on the sheet's pixels.
class PngSheetWriter : public SheetEncoder {
 public:
  /// Bands of at most `band_rows` rows; `helpers` threads deflate.
  PngSheetWriter(OutputFile& file, std::uint32_t width, std::uint32_t height,
                 SheetPixels pixels, std::int64_t band_rows,
                 std::size_t helpers, int level = 6);

  std::uint8_t* BandMemory(std::int64_t top, std::int64_t rows) override;
  void PutBand() override;
  void Finish() override;

 private:
  void WriteChunk(std::string_view type, std::span<const std::uint8_t> data);
  // Hands the rows gathered so far to the helpers as one piece.
  void AddPiece();

  OutputFile& file_;
  PngHeader header_;
  std::size_t pixel_bytes_;  // of the bands: 3 or 4
  std::size_t row_bytes_;    // of a band's row
  std::int64_t rows_per_piece_;
  std::int64_t dictionary_rows_;  // whose filtered bytes reach back 32 KiB
  std::unique_ptr<std::uint8_t[]> band_;
  std::int64_t band_rows_ = 0;
  // The rows of the piece being gathered, from row `piece_top_` on, and
  // before them up to `dictionary_rows_` + 1 rows, from `history_top_` on.
  std::vector<std::uint8_t> rows_;
  std::int64_t history_top_ = 0;
  std::int64_t piece_top_ = 0;
  std::int64_t next_row_ = 0;  // of the sheet, not yet gathered
  JobPool pool_;
  ParallelDeflate deflate_;  // after the pool: ended before it
};

/// The bytes of a PNG chunk: its length, type, data and CRC.
std::vector<std::uint8_t> PngChunkBytes(std::string_view type,
                                        std::span<const std::uint8_t> data);

#endif  // PLENKART_IMAGE_PNG_WRITER_H_
