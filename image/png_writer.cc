/*
 * Writes a sheet as a PNG while its bands arrive from top to bottom. PutBand copies each band's
 * rows into a gathering buffer and closes a piece when enough rows are there or the sheet ends.
 * AddPiece gives the deflater a job that reorders and filters those rows, and the deflater's
 * callback writes the compressed bytes as IDAT chunks. The buffer also keeps the last rows of
 * earlier pieces, so that a piece can be filtered and primed without waiting for the one before
 * it. Finish comes after the last band.
 */
#include "image/png_writer.h"

#include <algorithm>
#include <cstring>

#include "image/png_filters.h"

namespace {

// The farthest back a deflate match can reach.
constexpr std::size_t kDictionary = 32768;

// Band pixels (blue, green, red and perhaps alpha) in PNG's order.
void ToPngOrder(const std::uint8_t* in, std::size_t pixels,
                std::size_t pixel_bytes, std::uint8_t* out) {
  if (pixel_bytes == 3) {
    for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else {
    for (std::size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
}

}  // namespace

std::vector<std::uint8_t> PngChunkBytes(std::string_view type,
                                        std::span<const std::uint8_t> data) {
  // Twelve bytes go around the data: four each for length, type and CRC. An empty chunk such as
  // IEND is therefore 12 bytes long.
  std::vector<std::uint8_t> bytes(12 + data.size());
  PutBigEndian32(bytes.data(), static_cast<std::uint32_t>(data.size()));
  std::memcpy(bytes.data() + 4, type.data(), 4);
  if (!data.empty()) std::memcpy(bytes.data() + 8, data.data(), data.size());
  // The CRC covers the type and the data but not the length in front of them.
  PutBigEndian32(bytes.data() + 8 + data.size(),
                 PngCrc(0, bytes.data() + 4, 4 + data.size()));
  return bytes;
}

PngSheetWriter::PngSheetWriter(OutputFile& file, std::uint32_t width,
                               std::uint32_t height, SheetPixels pixels,
                               std::int64_t band_rows, std::size_t helpers,
                               int level)
    : file_(file),
      pixel_bytes_(BytesOf(pixels)),
      row_bytes_(std::size_t{width} * BytesOf(pixels)),
      pool_(helpers),
      deflate_(level, pool_, helpers + 2,
               [this](std::span<const std::uint8_t> bytes) {
                 WriteChunk("IDAT", bytes);
               }) {
  header_.width = width;
  header_.height = height;
  header_.bit_depth = 8;
  header_.colour_type =
      pixels == SheetPixels::kBgra ? kPngTrueColourAlpha : kPngTrueColour;
  // Each filtered row is one byte longer, for its filter type. For 1000 pixels of 3 bytes that is
  // 3001, which gives 43 rows per piece (131072 / 3001, rounded down) and 11 dictionary rows
  // (32768 / 3001, rounded up).
  const std::size_t filtered_row = row_bytes_ + 1;
  rows_per_piece_ = static_cast<std::int64_t>(
      std::max<std::size_t>(1, kPngPieceBytes / filtered_row));
  dictionary_rows_ = static_cast<std::int64_t>(
      (kDictionary + filtered_row - 1) / filtered_row);
  band_ = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(band_rows) * row_bytes_);
  // A PNG has to begin with the signature and IHDR, so both go out before PutBand can hand over a
  // piece.
  file_.Write(kPngSignature.data(), kPngSignature.size());
  WriteChunk("IHDR", EncodePngHeader(header_));
}

void PngSheetWriter::WriteChunk(std::string_view type,
                                std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> bytes = PngChunkBytes(type, data);
  file_.Write(bytes.data(), bytes.size());
}

// The same memory serves every band, and `top` is ignored: rows are numbered by `next_row_` alone,
// so bands must come in order and without gaps.
std::uint8_t* PngSheetWriter::BandMemory(std::int64_t, std::int64_t rows) {
  band_rows_ = rows;
  return band_.get();
}

void PngSheetWriter::PutBand() {
  for (std::int64_t r = 0; r < band_rows_; ++r) {
    const std::uint8_t* row = band_.get() + std::size_t(r) * row_bytes_;
    rows_.insert(rows_.end(), row, row + row_bytes_);
    // Pieces close by row count, wherever the band ends; one band may fill several pieces or only
    // part of one.
    if (++next_row_ - piece_top_ == rows_per_piece_ ||
        next_row_ == header_.height) {
      AddPiece();
    }
  }
}

void PngSheetWriter::AddPiece() {
  const bool last = next_row_ == header_.height;
  const std::size_t row_bytes = row_bytes_;
  const std::size_t pixel_bytes = pixel_bytes_;
  const std::size_t distance = pixel_bytes_;
  const std::size_t width = header_.width;
  const std::int64_t history = piece_top_ - history_top_;
  // The first row of the history has a row above it only at the top of the
  // sheet: elsewhere it serves as the row above the next one alone.
  const bool from_top = history_top_ == 0;
  // The job owns a copy of the rows, because `rows_` is trimmed further down while the job may
  // still be waiting or running.
  deflate_.Add(
      [rows = rows_, row_bytes, pixel_bytes, distance, width, history,
       from_top](std::vector<std::uint8_t>& before,
                 std::vector<std::uint8_t>& data) {
        const std::size_t count = rows.size() / row_bytes;
        std::vector<std::uint8_t> prior(row_bytes, 0), row(row_bytes),
            scratch(row_bytes);
        before.reserve(std::size_t(history) * (row_bytes + 1));
        data.reserve((count - std::size_t(history)) * (row_bytes + 1));
        for (std::size_t i = 0; i < count; ++i) {
          ToPngOrder(rows.data() + i * row_bytes, width, pixel_bytes,
                     row.data());
          // With 43 rows per piece and 11 dictionary rows, the second piece starts at row 43 with
          // history from row 31. Row 31 is only the row above row 32; rows 32 to 42 go to
          // `before`, and rows 43 on to `data`.
          if (i > 0 || from_top || history == 0) {
            std::vector<std::uint8_t>& out =
                i < std::size_t(history) ? before : data;
            const std::size_t at = out.size();
            out.resize(at + row_bytes + 1);
            FilterRow(row.data(), prior.data(), row_bytes, distance,
                      out.data() + at, scratch.data());
          }
          // The next row is filtered against this one's unfiltered pixels, already in PNG order;
          // the old buffer is overwritten on the next turn.
          std::swap(prior, row);
        }
      },
      last);
  // What the next piece needs of this one and those before.
  const std::int64_t keep =
      std::min<std::int64_t>(next_row_, dictionary_rows_ + 1);
  rows_.erase(rows_.begin(),
              rows_.end() - static_cast<std::ptrdiff_t>(keep) *
                                static_cast<std::ptrdiff_t>(row_bytes_));
  history_top_ = next_row_ - keep;
  piece_top_ = next_row_;
}

void PngSheetWriter::Finish() {
  // IEND must be the last chunk, so the deflater finishes first.
  deflate_.Finish();
  WriteChunk("IEND", {});
}
