/*
 * Turns rows of pixel bytes into PNG's filtered form and back. FilterRow runs the filters one
 * after another through Filter, which scores each by how near its output lies to zero, and keeps
 * the lowest score; UnfilterRow undoes one filter in place. Both take their guess from Paeth for
 * that filter, so the two directions agree. The row above is passed in unfiltered, and FilterRow
 * reads it for the full length, so the first row of an image needs a row of zeros there.
 */
#include "image/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace {

// Picks whichever of left, above and upper left is nearest to a + b - c. For a = 50, b = 60, c =
// 40 the estimate is 70, the distances are 20, 10 and 30, and b wins. Ties go to a, then b;
// decoders break them in this order, so it must not change.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// How far from zero a filtered byte lies, taken as signed.
unsigned Distance(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Filters with `type` into `out`; the sum of the distances of its bytes.
// The bytes left of the row's first pixel count as zero, as do those of a
// row above where there is none.
template <PngFilter kType>
std::uint64_t Filter(const std::uint8_t* row, const std::uint8_t* prior,
                     std::size_t length, std::size_t distance,
                     std::uint8_t* out) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int a = i >= distance ? row[i - distance] : 0;
    const int b = prior[i];
    const int c = i >= distance ? prior[i - distance] : 0;
    int predicted = 0;
    if constexpr (kType == kFilterSub) predicted = a;
    if constexpr (kType == kFilterUp) predicted = b;
    if constexpr (kType == kFilterAverage) predicted = (a + b) / 2;
    if constexpr (kType == kFilterPaeth) predicted = Paeth(a, b, c);
    // The difference wraps modulo 256: a byte of 3 predicted as 5 gives 254, which counts as a
    // distance of 2.
    const auto v = static_cast<std::uint8_t>(row[i] - predicted);
    out[i] = v;
    sum += Distance(v);
  }
  return sum;
}

}  // namespace

bool UnfilterRow(std::uint8_t type, std::uint8_t* row,
                 const std::uint8_t* prior, std::size_t length,
                 std::size_t distance) {
  // A row shorter than one pixel must not be overrun by the loops over the first pixel.
  const std::size_t first = distance < length ? distance : length;
  switch (type) {
    case kFilterNone:
      return true;
    case kFilterSub:
      // Going left to right matters, since row[i - distance] must already be restored when it is
      // added.
      for (std::size_t i = distance; i < length; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
      }
      return true;
    case kFilterUp:
      for (std::size_t i = 0; i < length; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      }
      return true;
    case kFilterAverage:
      for (std::size_t i = 0; i < first; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + prior[i] / 2);
      }
      for (std::size_t i = distance; i < length; ++i) {
        // The sum is an int and may reach 510; it is halved before anything is cut to a byte.
        row[i] = static_cast<std::uint8_t>(row[i] +
                                           (row[i - distance] + prior[i]) / 2);
      }
      return true;
    case kFilterPaeth:
      for (std::size_t i = 0; i < first; ++i) {
        // With left and upper left both zero, Paeth always yields the byte above.
        row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      }
      for (std::size_t i = distance; i < length; ++i) {
        row[i] = static_cast<std::uint8_t>(
            row[i] + Paeth(row[i - distance], prior[i], prior[i - distance]));
      }
      return true;
    default:
      return false;
  }
}

void FilterRow(const std::uint8_t* row, const std::uint8_t* prior,
               std::size_t length, std::size_t distance, std::uint8_t* out,
               std::uint8_t* scratch) {
  // The best so far stands in `out + 1`; each next try goes to scratch and
  // is copied over only when it is better.
  std::uint8_t* best = out + 1;
  out[0] = kFilterNone;
  std::uint64_t best_sum =
      Filter<kFilterNone>(row, prior, length, distance, best);
  const auto consider = [&](PngFilter type, std::uint64_t sum) {
    // Only a strictly smaller sum replaces the best, so on a tie the filter tried first stays.
    if (sum < best_sum) {
      best_sum = sum;
      out[0] = type;
      std::memcpy(best, scratch, length);
    }
  };
  // A sum of zero means the row is all zeros, which no other filter can beat.
  if (best_sum == 0) return;
  consider(kFilterSub,
           Filter<kFilterSub>(row, prior, length, distance, scratch));
  consider(kFilterUp, Filter<kFilterUp>(row, prior, length, distance, scratch));
  consider(kFilterAverage,
           Filter<kFilterAverage>(row, prior, length, distance, scratch));
  consider(kFilterPaeth,
           Filter<kFilterPaeth>(row, prior, length, distance, scratch));
}
