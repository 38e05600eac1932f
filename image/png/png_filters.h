#ifndef PLENKART_IMAGE_PNG_PNG_FILTERS_H_
#define PLENKART_IMAGE_PNG_PNG_FILTERS_H_

#include <cstddef>
#include <cstdint>

/// PNG's row filters: each byte of a row stored as its difference from a
/// prediction made of its neighbours to the left (`distance` bytes back, a
/// pixel's bytes), above (in `prior`, the row before, all zeros for a
/// pass's first row) and above left.
enum PngFilter : std::uint8_t {
  kFilterNone = 0,
  kFilterSub = 1,
  kFilterUp = 2,
  kFilterAverage = 3,
  kFilterPaeth = 4,
};
inline constexpr int kPngFilters = 5;

/// Undoes filter `type` on the `length` bytes of `row` in place; false for a
/// type no PNG has.
bool UnfilterRow(std::uint8_t type, std::uint8_t* row,
                 const std::uint8_t* prior, std::size_t length,
                 std::size_t distance);

/// Bytes of scratch memory `FilterRow` needs for a row of `length` bytes.
std::size_t FilterScratchBytes(std::size_t length);

/// Filters `length` bytes of `row` into `out` (a filter byte, then the
/// bytes) with the filter whose bytes, taken as signed, lie nearest to zero
/// in sum, the smallest type where two tie: a choice made of the row alone,
/// so that equal rows always give equal bytes. `scratch` holds
/// `FilterScratchBytes(length)` bytes.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior,
               std::size_t length, std::size_t distance, std::uint8_t* out,
               std::uint8_t* scratch);

#endif  // PLENKART_IMAGE_PNG_PNG_FILTERS_H_
