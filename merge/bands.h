#ifndef PLENKART_MERGE_BANDS_H_
#define PLENKART_MERGE_BANDS_H_

#include <cstdint>
#include <optional>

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

#endif  // PLENKART_MERGE_BANDS_H_
