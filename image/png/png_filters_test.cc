// The row filters: the one whose bytes lie nearest zero chosen, and every
// filtered row undone to the row it was made from.

#include "image/png/png_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kLength = 30;
constexpr std::size_t kDistance = 3;

// The predictor as the PNG format defines it.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// A row filtered by `type`, as the PNG format defines each filter.
std::vector<std::uint8_t> Filtered(std::uint8_t type,
                                   const std::vector<std::uint8_t>& row,
                                   const std::vector<std::uint8_t>& prior,
                                   std::size_t distance) {
  std::vector<std::uint8_t> out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= distance ? row[i - distance] : 0;
    const int b = prior[i];
    const int c = i >= distance ? prior[i - distance] : 0;
    const int predicted = type == kFilterNone      ? 0
                          : type == kFilterSub     ? a
                          : type == kFilterUp      ? b
                          : type == kFilterAverage ? (a + b) / 2
                                                   : Paeth(a, b, c);
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
  return out;
}

// How far from zero the bytes lie, each taken as signed.
unsigned Sum(const std::vector<std::uint8_t>& bytes) {
  unsigned sum = 0;
  for (const std::uint8_t v : bytes) sum += v < 128 ? v : 256 - v;
  return sum;
}

// The chosen filter is the one whose bytes lie nearest zero, the smallest
// type of those that tie: on rows each filter predicts exactly, and on
// random ones.
TEST(PngFilters, TheFilterNearestZeroIsChosen) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> prior(kLength);
  for (auto& byte : prior) byte = static_cast<std::uint8_t>(random());
  std::vector<std::vector<std::uint8_t>> rows;
  rows.emplace_back(kLength, 0);  // None: nothing to predict
  rows.push_back(prior);          // Up
  std::vector<std::uint8_t> sub(kLength), average(kLength);
  for (std::size_t i = 0; i < kLength; ++i) {
    sub[i] = static_cast<std::uint8_t>(i < kDistance ? 40 + 50 * i
                                                     : sub[i - kDistance]);
    average[i] = static_cast<std::uint8_t>(
        ((i >= kDistance ? average[i - kDistance] : 0) + prior[i]) / 2);
  }
  rows.push_back(sub);
  rows.push_back(average);
  for (int n = 0; n < 200; ++n) {
    std::vector<std::uint8_t> row(kLength);
    // Pictures more often than noise: near the row above or the left.
    for (std::size_t i = 0; i < kLength; ++i) {
      const int base = n % 3 == 0       ? prior[i]
                       : i >= kDistance ? row[i - kDistance]
                                        : 0;
      row[i] =
          static_cast<std::uint8_t>(base + static_cast<int>(random() % 9) - 4);
    }
    rows.push_back(row);
  }
  const std::uint8_t exact[] = {kFilterNone, kFilterUp, kFilterSub,
                                kFilterAverage};
  std::vector<std::uint8_t> out(kLength + 1),
      scratch(FilterScratchBytes(kLength));
  std::vector<int> chosen(kPngFilters);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    FilterRow(rows[r].data(), prior.data(), kLength, kDistance, out.data(),
              scratch.data());
    std::uint8_t best = 0;
    for (std::uint8_t type = 1; type < kPngFilters; ++type) {
      if (Sum(Filtered(type, rows[r], prior, kDistance)) <
          Sum(Filtered(best, rows[r], prior, kDistance))) {
        best = type;
      }
    }
    ASSERT_EQ(out[0], best);
    if (r < std::size(exact)) {
      EXPECT_EQ(out[0], exact[r]);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end()),
              Filtered(best, rows[r], prior, kDistance));
    ++chosen[out[0]];
  }
  // Paeth wins some of the random rows, so that its choice is seen too.
  EXPECT_GT(chosen[kFilterPaeth], 0);
}

// Random rows, and rows of few values (where the predictors tie), filtered
// and undone, at every pixel size PNG has.
TEST(PngFilters, EveryFilteredRowIsUndone) {
  std::mt19937 random(11);
  for (const std::size_t distance : {1, 2, 3, 4, 6, 8}) {
    for (const unsigned values : {256u, 3u}) {
      std::vector<std::uint8_t> prior(kLength, 0);
      for (int n = 0; n < 40; ++n) {
        std::vector<std::uint8_t> row(kLength);
        for (auto& byte : row) {
          byte = static_cast<std::uint8_t>(random() % values *
                                           (255 / (values - 1)));
        }
        std::vector<std::uint8_t> out(kLength + 1);
        std::vector<std::uint8_t> scratch(FilterScratchBytes(kLength));
        FilterRow(row.data(), prior.data(), kLength, distance, out.data(),
                  scratch.data());
        std::vector<std::uint8_t> undone(out.begin() + 1, out.end());
        ASSERT_TRUE(UnfilterRow(out[0], undone.data(), prior.data(), kLength,
                                distance));
        ASSERT_EQ(undone, row)
            << "filter " << int{out[0]} << ", pixels of " << distance;
        // Each filter undone, whichever the choice.
        for (std::uint8_t type = 1; type < kPngFilters; ++type) {
          std::vector<std::uint8_t> filtered =
              Filtered(type, row, prior, distance);
          ASSERT_TRUE(UnfilterRow(type, filtered.data(), prior.data(), kLength,
                                  distance));
          ASSERT_EQ(filtered, row) << "filter " << int{type};
        }
        prior = row;
      }
    }
  }
}

}  // namespace
