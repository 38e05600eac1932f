#ifndef PLENKART_IMAGE_PNG_PNG_WRITER_H_
#define PLENKART_IMAGE_PNG_PNG_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "image/cel.h"
#include "image/png/parallel_deflate.h"
#include "image/png/png_format.h"
#include "platform/job_pool.h"
#include "platform/output_file.h"

/// Bytes of rows a PNG sheet of `sheet_bytes` is composed in at a time:
/// each band is filtered and deflated as one piece. A piece costs its
/// stream a block's tables, so large pieces keep the file small; a small
/// sheet is cut into more, so that all helpers have work. Its size follows
/// from the sheet's, never from the helpers'.
std::size_t PngBandBytes(std::uint64_t sheet_bytes);

/// The sheet as a PNG: 8-bit RGB (colour type 2) from bands of 3-byte
/// pixels, RGBA (colour type 6) from bands with alpha, not interlaced, with
/// nothing but its IHDR, IDAT and IEND chunks. Rows are filtered, each with
/// the filter that suits it best by its own bytes, and deflated in pieces of
/// whole rows side by side on the helpers, each band one piece; each piece
/// goes out as one IDAT chunk as soon as it and those before it are done.
/// Bands are cut by rows alone (by the sheet's width), so the file's bytes
/// depend only on the sheet's pixels.
class PngSheetWriter {
 public:
  /// Bands of at most `band_rows` rows; `helpers` threads deflate.
  PngSheetWriter(OutputFile& file, std::uint32_t width, std::uint32_t height,
                 SheetPixels pixels, std::int64_t band_rows,
                 std::size_t helpers, int level = 6);

  /// Memory for the band of `rows` rows from row `top` on, rows of
  /// `width` x the pixel's bytes, valid until `PutBand`.
  std::uint8_t* BandMemory(std::int64_t top, std::int64_t rows);
  /// The band is composed: it is filtered and deflated on a helper.
  void PutBand();
  /// Every band is in: the last IDAT chunks and IEND are written.
  void Finish();

 private:
  void WriteChunk(std::string_view type, std::span<const std::uint8_t> data);

  OutputFile& file_;
  PngHeader header_;
  std::size_t pixel_bytes_;       // of the bands: 3 or 4
  std::size_t row_bytes_;         // of a band's row
  std::int64_t dictionary_rows_;  // whose filtered bytes reach back 32 KiB
  // Memory for the bands whose pieces may not yet be done, used in turn:
  // each band after up to `dictionary_rows_` + 1 rows before it, from row
  // `history_top_` on, the rows its piece needs to be primed.
  std::vector<std::unique_ptr<std::uint8_t[]>> bands_;
  std::size_t next_band_ = 0;
  std::uint8_t* band_ = nullptr;
  std::int64_t history_top_ = 0;
  std::int64_t band_top_ = 0;
  std::int64_t band_rows_ = 0;
  std::vector<std::uint8_t> history_;
  JobPool pool_;
  ParallelDeflate deflate_;  // after the pool: ended before it
};

#endif  // PLENKART_IMAGE_PNG_PNG_WRITER_H_
