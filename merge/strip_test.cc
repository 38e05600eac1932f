#include "merge/strip.h"

#include <gtest/gtest.h>

namespace {

TEST(TStrip, CalculateAreaAddsWidthsAndTakesTheTallest) {
  TStrip strip("Walk");
  strip.CalculateArea();
  EXPECT_EQ(strip.Width(), 0);
  EXPECT_EQ(strip.Height(), 0);
  strip.AddTGA(TTGALoader::CreateBlank(32, 48));
  strip.AddTGA(TTGALoader::CreateBlank(16, 40));
  strip.AddTGA(TTGALoader::CreateBlank(5, 0));
  strip.CalculateArea();
  EXPECT_EQ(strip.Width(), 53);
  EXPECT_EQ(strip.Height(), 48);
  EXPECT_EQ(strip.StripImages().size(), 3u);
  EXPECT_EQ(strip.StripImages()[1]->Width(), 16);
}

}  // namespace
