#include "merge/read_ahead_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/cel_loader.h"
#include "merge/band_read_ahead.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// Steps of a window of 3 items and 100 bytes: an item's bytes and whether it
// is admitted after the steps before it (admitted items are added, and "-"
// retires the oldest).
TEST(ReadAheadWindow, HoldsAtMostItsItemsAndBytes) {
  const struct {
    const char* name;
    std::vector<std::int64_t> steps;  // bytes to add; -1 retires the oldest
    std::vector<bool> admitted;       // for each step that adds
  } cases[] = {
      {"items run out", {10, 10, 10, 10}, {true, true, true, false}},
      {"bytes run out", {60, 40, 1}, {true, true, false}},
      {"one item however large", {500, 1}, {true, false}},
      {"retiring makes room", {60, 50, -1, 50}, {true, false, true}},
      {"retired in order", {30, 60, -1, 40, 10}, {true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadAheadWindow window(3, 100);
    std::vector<std::int64_t> added;
    std::vector<bool> admitted;
    for (const std::int64_t step : c.steps) {
      if (step < 0) {
        window.Retire(static_cast<std::uint64_t>(added.front()));
        added.erase(added.begin());
        continue;
      }
      admitted.push_back(window.Admits(static_cast<std::uint64_t>(step)));
      if (admitted.back()) {
        window.Add(static_cast<std::uint64_t>(step));
        added.push_back(step);
      }
    }
    EXPECT_EQ(admitted, c.admitted);
  }
}

// The rows a band needs from the cels' files: only cels not kept, only the
// rows inside the band, where they stand in either row order.
TEST(BandRanges, TheRowsEachBandReadsFromEachFile) {
  TempDir dir;
  CelSources none(0, 1), roomy(1 << 20, 1);
  dir.Write("top.tga", PatternTGA(10, 6, 1, true).Bytes());
  dir.Write("bottom.tga", PatternTGA(10, 6, 2, false).Bytes());
  dir.Write("small.tga", PatternTGA(2, 2, 3, true).Bytes());
  std::vector<std::unique_ptr<TStrip>> strips;
  strips.push_back(std::make_unique<TStrip>("a"));
  strips.back()->AddTGA(LoadCel(dir.Path("top.tga"), kPlainCels, none));
  strips.back()->AddTGA(
      LoadCel(dir.Path("small.tga"), kPlainCels, roomy));  // kept
  strips.push_back(std::make_unique<TStrip>("b"));
  strips.back()->AddTGA(LoadCel(dir.Path("bottom.tga"), kPlainCels, none));
  const Layout layout = LayOut(strips);  // strip a rows 0-5, b rows 6-11
  const struct {
    Band band;
    std::vector<std::string> ranges;  // "file offset length"
  } cases[] = {
      {{0, 4}, {"top.tga 18 120"}},
      {{4, 4}, {"top.tga 138 60", "bottom.tga 138 60"}},
      {{8, 4}, {"bottom.tga 18 120"}},
      {{0, 12}, {"top.tga 18 180", "bottom.tga 18 180"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.band.top);
    std::size_t first_strip = 0;
    std::vector<std::string> ranges;
    for (const FileRange& r : BandRanges(layout, first_strip, c.band)) {
      ranges.push_back(r.path.substr(dir.path().size() + 1) + " " +
                       std::to_string(r.offset) + " " +
                       std::to_string(r.length));
    }
    EXPECT_EQ(ranges, c.ranges);
  }
}

}  // namespace
