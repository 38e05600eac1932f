/*
 * Pins the include file's exact bytes, alignment and CR LF included. One test takes the lines of a
 * single rectangle, the other a whole file gathered in memory by IncludeFileText, from layouts
 * built by hand so that no image is loaded.
 */
#include "merge/include_file.h"

#include <gtest/gtest.h>

#include "merge/strip.h"

namespace {

TEST(RectangleConstants, FourAlignedUpperCaseLines) {
  EXPECT_EQ(RectangleConstants("Walk_CEL_1", {32, 0, 16, 40}),
            "     WALK_CEL_1_LEFT   = 32;\r\n"
            "     WALK_CEL_1_TOP    = 0;\r\n"
            "     WALK_CEL_1_WIDTH  = 16;\r\n"
            "     WALK_CEL_1_HEIGHT = 40;\r\n");
  // The space, the hyphen and the byte E9 pass through unchanged; only a to z change case.
  EXPECT_EQ(RectangleConstants("hero walk-\xe9", {0, 65535, 0, 0}),
            "     HERO WALK-\xe9_LEFT   = 0;\r\n"
            "     HERO WALK-\xe9_TOP    = 65535;\r\n"
            "     HERO WALK-\xe9_WIDTH  = 0;\r\n"
            "     HERO WALK-\xe9_HEIGHT = 0;\r\n");
}

std::string IncludeFileText(const SheetRecord& sheet, const std::string& file) {
  return Gathered([&](TextSink& out) { WriteIncludeFile(sheet, file, out); });
}

// "Const", then each strip's four constants and its cels' in turn; a sheet
// of no strip declares nothing more.
TEST(IncludeFileText, ConstThenEveryRectangle) {
  const TStrip fx("fx");
  Layout layout;
  layout.width = 8;
  layout.height = 56;
  // The cel pointer can be null because WriteIncludeFile reads just the cel's area and its index.
  // The rows painted are 48 up to 48 + 8 = 56.
  layout.strips.push_back(
      {&fx, {0, 48, 8, 8}, 48, 56, {PlacedCel{nullptr, {0, 48, 8, 8}, {}}}});
  EXPECT_EQ(IncludeFileText({layout, "hero", "hero.TGA"}, "hero.INC"),
            "Const\r\n"
            "     FX_LEFT   = 0;\r\n"
            "     FX_TOP    = 48;\r\n"
            "     FX_WIDTH  = 8;\r\n"
            "     FX_HEIGHT = 8;\r\n"
            "     FX_CEL_0_LEFT   = 0;\r\n"
            "     FX_CEL_0_TOP    = 48;\r\n"
            "     FX_CEL_0_WIDTH  = 8;\r\n"
            "     FX_CEL_0_HEIGHT = 8;\r\n");
  EXPECT_EQ(IncludeFileText({Layout{}, "empty", "empty.TGA"}, "empty.INC"),
            "Const\r\n");
}

}  // namespace
