/*
 * Pins down how path strings are cut and completed where "/" is the only separator.
 */
#include "merge/output_names.h"

#include <gtest/gtest.h>

namespace {

// Backslashes and drive letters stay in the base name, and a dot in a folder's name cuts nothing.
TEST(BaseNameOf, TakesTheNameAfterTheLastSlashUpToTheFirstDot) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"/art/HERO.WALK.MRG", "HERO"},
      {"SHEET", "SHEET"},
      {"hero.mrg", "hero"},
      {"art/hero.mrg", "hero"},
      {".hidden.mrg", ""},
      {"a.b/c", "c"},
      {"D:TILES.TXT", "D:TILES"},
      {"C:\\ART\\HERO.MRG", "C:\\ART\\HERO"},
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
  }
}

TEST(WithTrailingSeparator, AddsOneSlashUnlessThereIsOne) {
  EXPECT_EQ(WithTrailingSeparator("/out"), "/out/");
  EXPECT_EQ(WithTrailingSeparator("/out/"), "/out/");
  EXPECT_EQ(WithTrailingSeparator("/"), "/");
  // A backslash is no separator here, so a slash still follows it.
  EXPECT_EQ(WithTrailingSeparator("rel\\"), "rel\\/");
}

}  // namespace
