#ifndef PLENKART_IMAGE_TGA_TGA_SHEET_WRITER_H_
#define PLENKART_IMAGE_TGA_TGA_SHEET_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/tga_header.h"
#include "platform/output_file.h"

/// The sheet as a TGA: `header` (whose depth, 24 or 32 bits, is that of the
/// bands' pixels), then every band's bytes as they are, each written with
/// one call.
class TgaSheetWriter {
 public:
  /// Bands of at most `band_rows` rows.
  TgaSheetWriter(OutputFile& file, const TTGAHeader& header,
                 std::int64_t band_rows);

  /// Memory for the band of `rows` rows from row `top` on, valid until
  /// `PutBand`.
  std::uint8_t* BandMemory(std::int64_t top, std::int64_t rows);
  /// The band is composed: it is written.
  void PutBand();

 private:
  OutputFile& file_;
  std::size_t row_bytes_;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::uint8_t* band_ = nullptr;
  std::size_t band_bytes_ = 0;
};

#endif  // PLENKART_IMAGE_TGA_TGA_SHEET_WRITER_H_
