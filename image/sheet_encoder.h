#ifndef PLENKART_IMAGE_SHEET_ENCODER_H_
#define PLENKART_IMAGE_SHEET_ENCODER_H_

#include <cstdint>

/// A sheet's file format, taking the sheet band by band as it is composed:
/// bands of whole rows, top to bottom, each row `width` pixels of blue,
/// green, red (and alpha) bytes, with no gap between rows.
class SheetEncoder {
 public:
  virtual ~SheetEncoder() = default;

  /// Memory to compose the band of `rows` rows that starts at row `top`
  /// into, valid until `PutBand`; at most as many rows as the encoder was
  /// made for.
  virtual std::uint8_t* BandMemory(std::int64_t top, std::int64_t rows) = 0;
  /// The band given by the last `BandMemory` is composed.
  virtual void PutBand() = 0;
  /// Every band is in: writes what ends the file.
  virtual void Finish() = 0;
};

#endif  // PLENKART_IMAGE_SHEET_ENCODER_H_
