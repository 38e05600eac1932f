/*
 * Builds one strip from cels loaded off disk and checks its size and cel order, before any cel is
 * added and after three.
 */
#include "merge/strip.h"

#include <gtest/gtest.h>

#include "image/cel_loader.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

TEST(TStrip, CalculateAreaAddsWidthsAndTakesTheTallest) {
  TStrip strip("Walk");
  strip.CalculateArea();
  EXPECT_EQ(strip.Width(), 0);
  EXPECT_EQ(strip.Height(), 0);
  TempDir dir;
  CelSources files(0, 1);
  // The widths sum to 32 + 16 + 5 = 53 and the tallest cel is 48; the last has width but no
  // height. Each round overwrites the same file.
  for (const auto& [width, height] : {std::pair{32, 48}, {16, 40}, {5, 0}}) {
    dir.Write("cel.tga", PatternTGA(width, height, 1).Bytes());
    strip.AddTGA(LoadCel(dir.Path("cel.tga"), kPlainCels, files));
  }
  strip.CalculateArea();
  EXPECT_EQ(strip.Width(), 53);
  EXPECT_EQ(strip.Height(), 48);
  EXPECT_EQ(strip.StripImages().size(), 3u);
  EXPECT_EQ(strip.StripImages()[1]->Width(), 16);
}

}  // namespace
