/*
 * Works out how many rows go into a band and which rows of an area a band covers, treating both as
 * half-open row ranges.
 */
#include "merge/bands.h"

#include <algorithm>

std::int64_t RowsPerBand(std::uint64_t row_bytes, std::uint64_t budget,
                         std::int64_t height) {
  const auto fit =
      static_cast<std::int64_t>(budget / std::max<std::uint64_t>(row_bytes, 1));
  // The inner max keeps the upper bound at 1 for a height of zero, since std::clamp needs its
  // bounds in order.
  return std::clamp<std::int64_t>(fit, 1, std::max<std::int64_t>(height, 1));
}

std::optional<RowsInBand> RowsInsideBand(std::int64_t top, std::int64_t height,
                                         const Band& band) {
  const std::int64_t from = std::max(top, band.top);
  const std::int64_t to = std::min(top + height, band.top + band.rows);
  if (from >= to) return std::nullopt;
  return RowsInBand{from - top, from - band.top, to - from};
}
