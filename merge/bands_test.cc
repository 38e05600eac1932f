#include "merge/bands.h"

#include <gtest/gtest.h>

#include "image/tga/tga_rows.h"

namespace {

TEST(Bands, RowsPerBand) {
  const struct {
    std::uint64_t row_bytes, budget;
    std::int64_t height, rows;
  } cases[] = {
      {300, 3000, 100, 10},  // whole rows only
      {300, 3299, 100, 10},
      {300, 299, 100, 1},  // a row larger than the budget: still one
      {300, 30000, 7, 7},  // never more than the image
      {196605, 4 << 20, 65535, 21},
      {0, 4 << 20, 5, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowsPerBand(c.row_bytes, c.budget, c.height), c.rows)
        << c.row_bytes << " " << c.budget << " " << c.height;
  }
}

// A cel's rows inside a band, and where those rows stand in its file in
// either row order.
TEST(Bands, CelRowsInsideABandAndInTheirFile) {
  const struct {
    const char* name;
    std::int64_t top, height;  // the cel, in merged rows
    Band band;
    std::optional<RowsInBand> rows;
    StoredRows top_first, bottom_first;  // of the rows, when there are any
  } cases[] = {
      {"inside", 10, 5, {8, 10}, RowsInBand{0, 2, 5}, {0, false}, {0, true}},
      {"over the band's top",
       10,
       5,
       {12, 10},
       RowsInBand{2, 0, 3},
       {2, false},
       {0, true}},
      {"over the band's bottom",
       10,
       5,
       {4, 8},
       RowsInBand{0, 6, 2},
       {0, false},
       {3, true}},
      {"through the band",
       0,
       100,
       {40, 10},
       RowsInBand{40, 0, 10},
       {40, false},
       {50, true}},
      {"exactly the band",
       5,
       3,
       {5, 3},
       RowsInBand{0, 0, 3},
       {0, false},
       {0, true}},
      {"one row in a band of one",
       0,
       9,
       {8, 1},
       RowsInBand{8, 0, 1},
       {8, false},
       {0, true}},
      {"above", 0, 5, {5, 3}, std::nullopt, {}, {}},
      {"below", 8, 5, {5, 3}, std::nullopt, {}, {}},
      {"no rows", 6, 0, {5, 3}, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = RowsInsideBand(c.top, c.height, c.band);
    EXPECT_EQ(rows, c.rows);
    if (!rows || !c.rows) continue;
    const int h = static_cast<int>(c.height);
    const int first = static_cast<int>(rows->first);
    const int count = static_cast<int>(rows->count);
    EXPECT_EQ(StoredRowsOf(h, false, first, count), c.top_first);
    EXPECT_EQ(StoredRowsOf(h, true, first, count), c.bottom_first);
  }
}

}  // namespace
