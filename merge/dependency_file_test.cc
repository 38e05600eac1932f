#include "merge/dependency_file.h"

#include <gtest/gtest.h>

#include "platform/path.h"

namespace {

// As GCC escapes names in what -MD writes.
TEST(MakeEscaped, EscapesWhatMakeWouldReadOtherwise) {
  const struct {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"art/walk0.tga", "art/walk0.tga"},
      {"my art/walk 0.tga", "my\\ art/walk\\ 0.tga"},
      {"tab\there", "tab\\\there"},
      {"#1.tga", "\\#1.tga"},
      {"$HOME.tga", "$$HOME.tga"},
      {"a\\ b", "a\\\\\\ b"},  // a backslash before a blank is doubled
      {"a\\\\ b", "a\\\\\\\\\\ b"},
      {"C:\\art\\x.tga", "C:\\art\\x.tga"},  // other backslashes stay
  };
  for (const auto& c : cases) EXPECT_EQ(MakeEscaped(c.name), c.escaped);
}

TEST(DependencyRules, TargetsPrerequisitesAndATargetForEachPrerequisite) {
  EXPECT_EQ(DependencyRules({"out/m.TGA", "out/m.INC"},
                            {"m.mrg", "a b.tga", "c.tga"}),
            "out/m.TGA out/m.INC: \\\n"
            " m.mrg \\\n"
            " a\\ b.tga \\\n"
            " c.tga\n"
            "\n"
            "m.mrg:\n"
            "\n"
            "a\\ b.tga:\n"
            "\n"
            "c.tga:\n");
}

// Names as named for a relative dependency file (the current directory left
// out where the tool put it in), absolute for an absolute one.
TEST(DependencyNames, RelativeOrAbsoluteAsTheDependencyFileIs) {
  const std::string here = CurrentDirectory();
  const DependencyNames relative("out/m.d");
  EXPECT_EQ(relative("art/a.tga"), "art/a.tga");
  EXPECT_EQ(relative("./a.tga"), "./a.tga");
  EXPECT_EQ(relative(here + "/m.TGA"), "m.TGA");
  EXPECT_EQ(relative("/elsewhere/a.tga"), "/elsewhere/a.tga");
  const DependencyNames absolute(here + "/build/m.d");
  EXPECT_EQ(absolute("art/a.tga"), here + "/art/a.tga");
  EXPECT_EQ(absolute("./art//a.tga"), here + "/art/a.tga");
  EXPECT_EQ(absolute("art/../b/./a.tga"), here + "/b/a.tga");
  const std::string parent = here.substr(0, here.rfind('/'));
  EXPECT_EQ(absolute("../a.tga"), (parent.empty() ? "" : parent) + "/a.tga");
  EXPECT_EQ(absolute("/../../a.tga"), "/a.tga");
  EXPECT_EQ(absolute("/elsewhere/a.tga"), "/elsewhere/a.tga");
}

}  // namespace
