#include "image/png/png_writer.h"

#include <algorithm>
#include <cstring>

#include "image/png/png_filters.h"

namespace {

constexpr std::size_t kDictionary = 32768;

// Pieces being made or deflated at once: one for each helper, and two more
// so that a helper finds the next one waiting.
std::size_t PiecesInFlight(std::size_t helpers) { return helpers + 2; }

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

std::size_t PngBandBytes(std::uint64_t sheet_bytes) {
  constexpr std::uint64_t kSmallest = std::uint64_t{64} << 10;
  constexpr std::uint64_t kLargest = std::uint64_t{512} << 10;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(sheet_bytes / 32, kSmallest, kLargest));
}

PngSheetWriter::PngSheetWriter(OutputFile& file, std::uint32_t width,
                               std::uint32_t height, SheetPixels pixels,
                               std::int64_t band_rows, std::size_t helpers,
                               int level)
    : file_(file),
      pixel_bytes_(BytesOf(pixels)),
      row_bytes_(std::size_t{width} * BytesOf(pixels)),
      pool_(helpers),
      deflate_(level, pool_, PiecesInFlight(helpers),
               [this](std::span<const std::uint8_t> bytes) {
                 WriteChunk("IDAT", bytes);
               }) {
  header_.width = width;
  header_.height = height;
  header_.bit_depth = 8;
  header_.colour_type =
      pixels == SheetPixels::kBgra ? kPngTrueColourAlpha : kPngTrueColour;
  const std::size_t filtered_row = row_bytes_ + 1;
  dictionary_rows_ = static_cast<std::int64_t>(
      (kDictionary + filtered_row - 1) / filtered_row);
  // One more than the pieces in flight: a band's memory is taken again
  // only once its piece is done.
  bands_.resize(PiecesInFlight(helpers) + 1);
  for (auto& band : bands_) {
    band = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(band_rows + dictionary_rows_ + 1) *
        row_bytes_);
  }
  file_.Write(kPngSignature.data(), kPngSignature.size());
  WriteChunk("IHDR", EncodePngHeader(header_));
}

// The data written from where it stands: a copy into one buffer with the
// chunk's head would be a pass over every byte of the sheet.
void PngSheetWriter::WriteChunk(std::string_view type,
                                std::span<const std::uint8_t> data) {
  std::uint8_t head[8];
  PutBigEndian32(head, static_cast<std::uint32_t>(data.size()));
  std::memcpy(head + 4, type.data(), 4);
  std::uint8_t crc[4];
  PutBigEndian32(crc, PngCrc(PngCrc(0, head + 4, 4), data.data(), data.size()));
  file_.Write(head, sizeof head);
  if (!data.empty()) file_.Write(data.data(), data.size());
  file_.Write(crc, sizeof crc);
}

std::uint8_t* PngSheetWriter::BandMemory(std::int64_t top, std::int64_t rows) {
  band_top_ = top;
  band_rows_ = rows;
  band_ = bands_[next_band_].get();
  next_band_ = (next_band_ + 1) % bands_.size();
  std::copy(history_.begin(), history_.end(), band_);
  return band_ + history_.size();
}

void PngSheetWriter::PutBand() {
  const std::size_t row_bytes = row_bytes_;
  const std::size_t pixel_bytes = pixel_bytes_;
  const std::size_t width = header_.width;
  const std::size_t history = history_.size() / row_bytes_;
  const std::size_t count = history + static_cast<std::size_t>(band_rows_);
  // The first row of the history has the row above it only at the top of
  // the sheet: elsewhere it serves as the row above the next one alone.
  const bool from_top = history_top_ == 0;
  // What the next band's piece needs of this one and those before.
  const std::size_t keep = static_cast<std::size_t>(
      std::min<std::int64_t>(band_top_ + band_rows_, dictionary_rows_ + 1));
  history_.assign(band_ + (count - keep) * row_bytes_,
                  band_ + count * row_bytes_);
  history_top_ = band_top_ + band_rows_ - static_cast<std::int64_t>(keep);
  deflate_.Add(
      [rows = band_, count, row_bytes, pixel_bytes, width, history,
       from_top](ParallelDeflate::PieceWriter& writer) {
        std::vector<std::uint8_t> prior(row_bytes, 0), row(row_bytes),
            scratch(FilterScratchBytes(row_bytes)), filtered(row_bytes + 1);
        // The history's rows filtered, for the dictionary; its first row,
        // away from the top, serves as the row above the next one alone.
        std::vector<std::uint8_t> before;
        for (std::size_t i = 0; i < count; ++i) {
          if (i == history) writer.Prime(before);
          ToPngOrder(rows + i * row_bytes, width, pixel_bytes, row.data());
          if (i > 0 || from_top) {
            FilterRow(row.data(), prior.data(), row_bytes, pixel_bytes,
                      filtered.data(), scratch.data());
            if (i < history) {
              before.insert(before.end(), filtered.begin(), filtered.end());
            } else {
              writer.Put(filtered);
            }
          }
          std::swap(prior, row);
        }
      },
      static_cast<std::size_t>(band_rows_) * (row_bytes_ + 1),
      band_top_ + band_rows_ == header_.height);
}

void PngSheetWriter::Finish() {
  deflate_.Finish();
  WriteChunk("IEND", {});
}
