#include "merge/dependency_file.h"

#include <gtest/gtest.h>

#include "platform/path.h"

namespace {

// In a list of prerequisites and as a target; driver/build_tools_test.sh
// has make and ninja read each back.
TEST(MakeEscaped, EscapesWhatMakeAndNinjaWouldReadOtherwise) {
  const struct {
    const char* name;
    const char* prerequisite;
    const char* target;
  } cases[] = {
      {"art/walk0.tga", "art/walk0.tga", "art/walk0.tga"},
      {"my art/walk 0.tga", "my\\ art/walk\\ 0.tga", "my\\ art/walk\\ 0.tga"},
      {"#1.tga", "\\#1.tga", "\\#1.tga"},
      {"$HOME.tga", "$$HOME.tga", "$$HOME.tga"},
      {"a:b.tga", "a\\:b.tga", "a\\:b.tga"},
      {"100%.tga", "100%.tga", "100\\%.tga"},  // as a target, a pattern
      {"a\\ b", "a\\\\\\ b",
       "a\\\\\\ b"},  // a backslash before a blank doubled
      {"a\\\\ b", "a\\\\\\\\\\ b", "a\\\\\\\\\\ b"},
      {"x\\y.tga", "x\\y.tga", "x\\y.tga"},  // other backslashes stay
      {"h\xC3\xA9ros.tga", "h\xC3\xA9ros.tga", "h\xC3\xA9ros.tga"},
      {"a]b,c!d@e+f~g{h}(i).tga", "a]b,c!d@e+f~g{h}(i).tga",
       "a]b,c!d@e+f~g{h}(i).tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnwritableName(c.name, NameRole::kPrerequisite), std::nullopt);
    EXPECT_EQ(MakeEscaped(c.name, false), c.prerequisite);
    EXPECT_EQ(MakeEscaped(c.name, true), c.target);
  }
}

// Names no escaping writes so that both read them back: each refused with
// what goes wrong.
TEST(UnwritableName, SaysWhyMakeOrNinjaWouldMisreadIt) {
  const struct {
    std::string name;
    NameRole role;
    const char* why;
  } cases[] = {
      {"tab\there", NameRole::kPrerequisite,
       "the control character \\x09 cannot be written so that make and "
       "ninja read it back"},
      {"line\nend", NameRole::kPrerequisite,
       "the control character \\x0a cannot be written so that make and "
       "ninja read it back"},
      {"del\x7f.tga", NameRole::kPrerequisite,
       "the control character \\x7f cannot be written so that make and "
       "ninja read it back"},
      {"a=b.tga", NameRole::kPrerequisite,
       "make reads a rule holding \"=\" as a variable's value"},
      {"a;b.tga", NameRole::kPrerequisite,
       "make reads \";\" in a rule as the start of its recipe"},
      {"a|b.tga", NameRole::kPrerequisite,
       "make reads \"|\" in a rule as the start of order-only prerequisites"},
      {"a*.tga", NameRole::kPrerequisite,
       "make reads \"*\" as a wildcard, and ninja ends a name there"},
      {"a?.tga", NameRole::kPrerequisite,
       "make reads \"?\" as a wildcard, and ninja ends a name there"},
      {"hero[1].tga", NameRole::kPrerequisite,
       "make reads [...] as a wildcard, and ninja cannot take it escaped"},
      {"it's.tga", NameRole::kPrerequisite, "ninja ends a name at \"'\""},
      {"a&b.tga", NameRole::kPrerequisite, "ninja ends a name at \"&\""},
      {"lib(a.tga)", NameRole::kPrerequisite,
       "make reads NAME(MEMBER) as a member of an archive"},
      {"~/a.tga", NameRole::kPrerequisite,
       "make reads a \"~\" at the start of a name as a home folder"},
      {"a\\", NameRole::kPrerequisite,
       "a \"\\\" at the end of a name joins the next line for make and "
       "ninja"},
      {"a\\#1.tga", NameRole::kPrerequisite,
       "make and ninja read a \"\\\" before \"#\" differently"},
      {"out/100%.TGA", NameRole::kOutput,
       "make reads \"%\" in a target as a pattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnwritableName(c.name, c.role), c.why);
  }
}

TEST(DependencyRules, TargetsPrerequisitesAndATargetForEachPrerequisite) {
  EXPECT_EQ(DependencyRules({"out/m.TGA", "out/m.INC"},
                            {"m.mrg", "a b.tga", "5%.tga"}),
            "out/m.TGA out/m.INC: \\\n"
            " m.mrg \\\n"
            " a\\ b.tga \\\n"
            " 5%.tga\n"
            "\n"
            "m.mrg:\n"
            "\n"
            "a\\ b.tga:\n"
            "\n"
            "5\\%.tga:\n");
}

// Names as named for a relative dependency file (the current directory left
// out where the tool put it in); for an absolute one the current directory
// and the name joined, nothing taken away: ".." after a link is not the
// link's directory.
TEST(DependencyNames, RelativeOrAbsoluteAsTheDependencyFileIs) {
  const std::string here = CurrentDirectory();
  const DependencyNames relative("out/m.d");
  EXPECT_EQ(relative("art/a.tga"), "art/a.tga");
  EXPECT_EQ(relative("./a.tga"), "./a.tga");
  // An absolute name stays absolute, as GCC writes it.
  EXPECT_EQ(relative(here + "/a.tga"), here + "/a.tga");
  EXPECT_EQ(relative.Target(here + "/out/m.TGA"), here + "/out/m.TGA");
  EXPECT_EQ(relative("/elsewhere/a.tga"), "/elsewhere/a.tga");
  const DependencyNames absolute(here + "/build/m.d");
  EXPECT_EQ(absolute("art/a.tga"), here + "/art/a.tga");
  EXPECT_EQ(absolute("./art//a.tga"), here + "/./art//a.tga");
  EXPECT_EQ(absolute("art/../b/a.tga"), here + "/art/../b/a.tga");
  EXPECT_EQ(absolute("/elsewhere/../a.tga"), "/elsewhere/../a.tga");
}

}  // namespace
