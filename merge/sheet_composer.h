#ifndef PLENKART_MERGE_SHEET_COMPOSER_H_
#define PLENKART_MERGE_SHEET_COMPOSER_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/cel_sources.h"
#include "merge/layout.h"

/// Bytes of merged rows composed at a time.
inline constexpr std::size_t kBandBytes = std::size_t{2} << 20;

/// Rows of each band of a sheet `layout` lays out, of `pixel_bytes` a pixel,
/// composed in `band_bytes`.
std::int64_t BandRowsOf(const Layout& layout, std::size_t pixel_bytes,
                        std::size_t band_bytes = kBandBytes);

/// A sheet's file format, taking the sheet band by band as it is composed:
/// bands of whole rows, top to bottom, each row `width` pixels of blue,
/// green, red (and alpha) bytes, with no gap between rows. (Callbacks, not
/// a class with virtual functions: the sanitizers check each first use of
/// such a class with a call that needs a free descriptor, and a save may
/// have none left.)
struct SheetEncoder {
  /// Memory to compose the band of `rows` rows from row `top` on into,
  /// valid until `put_band`.
  std::function<std::uint8_t*(std::int64_t top, std::int64_t rows)> band_memory;
  /// The band given by the last `band_memory` is composed.
  std::function<void()> put_band;
};

/// Composes the sheet band by band into `encoder`, each band black (and
/// with alpha transparent) where no cel stands and each cel's rows read
/// straight into their place through `sources`; bands of `band_rows` rows,
/// pixels of `pixel_bytes`, that of the cels' rows. Memory stays within the
/// encoder's bands whatever the sheet's size.
void ComposeSheet(const SheetEncoder& encoder, const Layout& layout,
                  std::size_t pixel_bytes, CelSources& sources,
                  std::int64_t band_rows);

/// The encoder of any writer with `BandMemory` and `PutBand`.
template <typename Writer>
SheetEncoder EncoderOf(Writer& writer) {
  return {[&writer](std::int64_t top, std::int64_t rows) {
            return writer.BandMemory(top, rows);
          },
          [&writer] { writer.PutBand(); }};
}

#endif  // PLENKART_MERGE_SHEET_COMPOSER_H_
