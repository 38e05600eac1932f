#include "image/png/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace {

int PaethOf(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// How far from zero a filtered byte lies, taken as signed: the smaller of
// it and its negation, which vector code finds in one instruction.
std::uint8_t Distance(std::uint8_t v) {
  const auto negated = static_cast<std::uint8_t>(-v);
  return v < negated ? v : negated;
}

// The distances of a row, summed. A row holds at most 65535 pixels of 8
// bytes, so 32 bits hold the sum, and the loop stays in wide vectors.
std::uint32_t SumOfDistances(const std::uint8_t* __restrict row,
                             std::size_t length) {
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < length; ++i) total += Distance(row[i]);
  return total;
}

// The four filters that predict, each into its own row, and the sums of
// their distances. Each is a plain loop over the row without a branch, which
// the compiler turns into vector code; the first `distance` bytes, which
// have nothing to their left, go apart.
struct Tries {
  std::uint8_t* out[4];  // sub, up, average, Paeth
  std::uint64_t sum[4] = {};
};

void TryAll(const std::uint8_t* __restrict row,
            const std::uint8_t* __restrict prior, std::size_t length,
            std::size_t distance, Tries& t) {
  const std::size_t head = distance < length ? distance : length;
  std::uint8_t* __restrict sub = t.out[0];
  std::uint8_t* __restrict up = t.out[1];
  std::uint8_t* __restrict average = t.out[2];
  std::uint8_t* __restrict paeth = t.out[3];
  for (std::size_t i = 0; i < head; ++i) {
    sub[i] = row[i];
    up[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
    average[i] = static_cast<std::uint8_t>(row[i] - prior[i] / 2);
    paeth[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
  }
  const std::uint8_t* __restrict left = row - distance;
  const std::uint8_t* __restrict above_left = prior - distance;
  for (std::size_t i = head; i < length; ++i) {
    sub[i] = static_cast<std::uint8_t>(row[i] - left[i]);
  }
  for (std::size_t i = head; i < length; ++i) {
    up[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
  }
  for (std::size_t i = head; i < length; ++i) {
    average[i] = static_cast<std::uint8_t>(
        row[i] - ((unsigned{left[i]} + unsigned{prior[i]}) >> 1));
  }
  for (std::size_t i = head; i < length; ++i) {
    const std::int16_t a = left[i];
    const std::int16_t b = prior[i];
    const std::int16_t c = above_left[i];
    // |p - a|, |p - b| and |p - c| for p = a + b - c.
    const std::int16_t pa = static_cast<std::int16_t>(b > c ? b - c : c - b);
    const std::int16_t pb = static_cast<std::int16_t>(a > c ? a - c : c - a);
    const std::int16_t sum = static_cast<std::int16_t>(a + b - 2 * c);
    const std::int16_t pc = static_cast<std::int16_t>(sum < 0 ? -sum : sum);
    const std::int16_t bc = pb <= pc ? b : c;
    const std::int16_t predicted = pa <= pb && pa <= pc ? a : bc;
    paeth[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
  for (int f = 0; f < 4; ++f) t.sum[f] = SumOfDistances(t.out[f], length);
}

}  // namespace

bool UnfilterRow(std::uint8_t type, std::uint8_t* row,
                 const std::uint8_t* prior, std::size_t length,
                 std::size_t distance) {
  const std::size_t first = distance < length ? distance : length;
  switch (type) {
    case kFilterNone:
      return true;
    case kFilterSub:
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
        row[i] = static_cast<std::uint8_t>(row[i] +
                                           (row[i - distance] + prior[i]) / 2);
      }
      return true;
    case kFilterPaeth:
      for (std::size_t i = 0; i < first; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      }
      for (std::size_t i = distance; i < length; ++i) {
        row[i] = static_cast<std::uint8_t>(
            row[i] + PaethOf(row[i - distance], prior[i], prior[i - distance]));
      }
      return true;
    default:
      return false;
  }
}

std::size_t FilterScratchBytes(std::size_t length) { return 4 * length; }

void FilterRow(const std::uint8_t* row, const std::uint8_t* prior,
               std::size_t length, std::size_t distance, std::uint8_t* out,
               std::uint8_t* scratch) {
  std::uint64_t best = SumOfDistances(row, length);
  out[0] = kFilterNone;
  if (best == 0) {
    std::memcpy(out + 1, row, length);
    return;
  }
  Tries tries;
  for (int f = 0; f < 4; ++f) tries.out[f] = scratch + f * length;
  TryAll(row, prior, length, distance, tries);
  const std::uint8_t* chosen = row;
  for (int f = 0; f < 4; ++f) {
    if (tries.sum[f] < best) {
      best = tries.sum[f];
      out[0] = static_cast<std::uint8_t>(kFilterSub + f);
      chosen = tries.out[f];
    }
  }
  std::memcpy(out + 1, chosen, length);
}
