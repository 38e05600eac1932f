#include "image/tga/tga_sheet_writer.h"

namespace {

constexpr std::size_t kCacheLine = 64;

}  // namespace

TgaSheetWriter::TgaSheetWriter(OutputFile& file, const TTGAHeader& header,
                               std::int64_t band_rows)
    : file_(file),
      row_bytes_(std::size_t{header.Width} * (header.PixelDepth / 8u)) {
  const TGAHeaderBytes bytes = EncodeTGAHeader(header);
  file_.Write(bytes.data(), bytes.size());
  if (row_bytes_ > 0 && header.Height > 0) {
    memory_ = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(band_rows) * row_bytes_ + kCacheLine);
  }
}

std::uint8_t* TgaSheetWriter::BandMemory(std::int64_t top, std::int64_t rows) {
  // The system copies a buffer into a file's pages at about two thirds of
  // its speed when the two are out of step within a cache line, so each
  // band starts at its file offset's place in a line.
  const std::uint64_t offset =
      kTGAHeaderSize + static_cast<std::uint64_t>(top) * row_bytes_;
  const auto base = reinterpret_cast<std::uintptr_t>(memory_.get());
  band_ = memory_.get() + (offset - base) % kCacheLine;
  band_bytes_ = static_cast<std::size_t>(rows) * row_bytes_;
  return band_;
}

void TgaSheetWriter::PutBand() { file_.Write(band_, band_bytes_); }
