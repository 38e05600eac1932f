#ifndef PLENKART_MERGE_BANDS_H_
#define PLENKART_MERGE_BANDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "merge/layout.h"

/// Whole rows of the merged image composed and written in one go.
struct Band {
  std::int64_t top;
  std::int64_t rows;
};

/// As many rows as `budget` bytes hold, at least one and at most `height`.
std::int64_t RowsPerBand(std::uint64_t row_bytes, std::uint64_t budget,
                         std::int64_t height);

/// The rows of an area that starts at row `top` and is `height` rows high
/// that fall inside `band`: `count` rows from row `first` of the area, at row
/// `band_row` of the band.
struct RowsInBand {
  std::int64_t first;
  std::int64_t band_row;
  std::int64_t count;
  bool operator==(const RowsInBand&) const = default;
};
std::optional<RowsInBand> RowsInsideBand(std::int64_t top, std::int64_t height,
                                         const Band& band);

/// Calls `visit(strip, rows)` for every strip of `layout` that paints rows
/// inside `band` (its cels, their extrusion included), top to bottom, `rows`
/// being those rows. Bands come top to bottom, so strips wholly above this
/// one are passed over for good by advancing `first_strip`.
template <typename Visit>
void ForEachStripInBand(const Layout& layout, std::size_t& first_strip,
                        const Band& band, Visit visit) {
  for (std::size_t s = first_strip; s < layout.strips.size(); ++s) {
    const PlacedStrip& strip = layout.strips[s];
    if (strip.paint_top >= band.top + band.rows) break;
    const std::optional<RowsInBand> rows = RowsInsideBand(
        strip.paint_top, strip.paint_bottom - strip.paint_top, band);
    if (!rows) {
      if (s == first_strip) ++first_strip;  // above the band
      continue;
    }
    visit(strip, *rows);
  }
}

#endif  // PLENKART_MERGE_BANDS_H_
