/*
 * Compares the include file's text byte for byte, line ends included, and checks that it replaces
 * an earlier file only at the commit.
 */
#include "merge/include_file.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace {

TEST(RectangleConstants, FourAlignedUpperCaseLines) {
  EXPECT_EQ(RectangleConstants("Walk_CEL_1", {32, 0, 16, 40}),
            "     WALK_CEL_1_LEFT   = 32;\r\n"
            "     WALK_CEL_1_TOP    = 0;\r\n"
            "     WALK_CEL_1_WIDTH  = 16;\r\n"
            "     WALK_CEL_1_HEIGHT = 40;\r\n");
  // Blanks, a hyphen and a byte above 0x7F pass through, since the formatter does not check that
  // the name makes a Pascal identifier.
  EXPECT_EQ(RectangleConstants("hero walk-\xe9", {0, 65535, 0, 0}),
            "     HERO WALK-\xe9_LEFT   = 0;\r\n"
            "     HERO WALK-\xe9_TOP    = 65535;\r\n"
            "     HERO WALK-\xe9_WIDTH  = 0;\r\n"
            "     HERO WALK-\xe9_HEIGHT = 0;\r\n");
}

TEST(IncludeFile, WritesConstThenEveryRectangleOnCommit) {
  TempDir dir;
  dir.Write("HERO.INC", "earlier");
  {
    IncludeFile file(dir.Path("HERO.INC"));
    file.Add("fx", {0, 48, 8, 8});
    file.Add("fx_CEL_0", {0, 48, 8, 8});
    file.Write();
    // After Write but before the commit, the name must still give the earlier contents.
    EXPECT_EQ(dir.Read("HERO.INC"), "earlier");
    OutputFile::CommitTogether({&file.File()});
  }
  EXPECT_EQ(dir.Read("HERO.INC"),
            "Const\r\n"
            "     FX_LEFT   = 0;\r\n"
            "     FX_TOP    = 48;\r\n"
            "     FX_WIDTH  = 8;\r\n"
            "     FX_HEIGHT = 8;\r\n"
            "     FX_CEL_0_LEFT   = 0;\r\n"
            "     FX_CEL_0_TOP    = 48;\r\n"
            "     FX_CEL_0_WIDTH  = 8;\r\n"
            "     FX_CEL_0_HEIGHT = 8;\r\n");
  {
    // With no rectangle added, the "Const" line is still written.
    IncludeFile file(dir.Path("EMPTY.INC"));
    file.Write();
    OutputFile::CommitTogether({&file.File()});
  }
  EXPECT_EQ(dir.Read("EMPTY.INC"), "Const\r\n");
  // Nothing else may be left in the directory after both commits.
  EXPECT_EQ(dir.ListNames(), "EMPTY.INC HERO.INC");
}

}  // namespace
