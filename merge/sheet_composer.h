#ifndef PLENKART_MERGE_SHEET_COMPOSER_H_
#define PLENKART_MERGE_SHEET_COMPOSER_H_

#include <cstddef>
#include <cstdint>

#include "image/cel_sources.h"
#include "image/sheet_encoder.h"
#include "merge/layout.h"

/// Bytes of merged rows composed at a time.
inline constexpr std::size_t kBandBytes = std::size_t{2} << 20;

/// Rows of each band of a sheet `layout` lays out, of `pixel_bytes` a pixel,
/// composed in `band_bytes`.
std::int64_t BandRowsOf(const Layout& layout, std::size_t pixel_bytes,
                        std::size_t band_bytes = kBandBytes);

/// Composes the sheet band by band into `encoder`, each band black (and
/// with alpha transparent) where no cel stands and each cel's rows read
/// straight into their place through `sources`; bands of `band_rows` rows,
/// pixels of `pixel_bytes`, that of the cels' rows. Memory stays within the
/// encoder's bands whatever the sheet's size.
void ComposeSheet(SheetEncoder& encoder, const Layout& layout,
                  std::size_t pixel_bytes, CelSources& sources,
                  std::int64_t band_rows);

#endif  // PLENKART_MERGE_SHEET_COMPOSER_H_
