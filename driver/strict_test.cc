// --strict on the real binary, judged by Free Pascal: what it refuses, fpc
// refuses too, or the merge file lost something without a word; what it
// takes, fpc compiles.

#include <gtest/gtest.h>

#include <string>

#include "merge/constant_stems.h"
#include "test_support/console_lines.h"
#include "test_support/free_pascal.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// Compiles a program that includes `include_file` of `dir` and prints
// `constant`, where one is given.
ChildResult CompileWith(const TempDir& dir, const std::string& include_file,
                        const std::string& constant = "") {
  dir.Write("check.pas",
            "program check;\n{$I " + include_file + "}\nbegin\n" +
                (constant.empty() ? "" : "  writeln(" + constant + ");\n") +
                "end.\n");
  return CompilePascal(dir.path(), "check");
}

// Free Pascal keeps the first 127 characters of an identifier: a constant
// one longer is declared, but no use of it is found. The limit the check
// applies is the one fpc has.
TEST(Strict, TheIdentifierLimitIsFreePascals) {
  ASSERT_TRUE(HaveFreePascal()) << "fpc (/usr/bin/fpc) is not installed";
  TempDir dir;
  for (const std::size_t length :
       {kPascalIdentifierLength, kPascalIdentifierLength + 1}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'A');
    dir.Write("c.inc", "Const\r\n     " + name + " = 1;\r\n");
    EXPECT_EQ(CompileWith(dir, "c.inc", name).exit_status == 0,
              length == kPascalIdentifierLength);
  }
}

// --strict fails, before anything is written, on what would give an include
// file Pascal refuses or be passed over without a word; without it the same
// merge files complete as ever, and fpc judges their include files.
// The diagnostic of a "$" line behind invisible characters.
std::string Invisible(char line, const char* code_point) {
  std::string text = "plenkart: m.mrg:";
  text += line;
  text += std::string(": a character that shows as a blank or as nothing (") +
          code_point +
          ") before \"$\": without --strict the line is a comment\n";
  return text;
}

TEST(Strict, TurnsTheTrapsIntoFailures) {
  ASSERT_TRUE(HaveFreePascal()) << "fpc (/usr/bin/fpc) is not installed";
  const std::string letters120(120, 'w');
  const struct {
    const char* name;
    std::string merge_file;
    std::string error;
    std::string diagnostic;
    // Why fpc takes the include file the rules make, where it does.
    const char* fpc_takes = nullptr;
  } cases[] = {
      {"a blank in a strip name", "; walk\n$STRIP = Walk Left\n$CEL = c.tga\n",
       "Strip name \"Walk Left\" is not a Pascal identifier !  Line 2",
       "plenkart: m.mrg:2: strip name \"Walk Left\" gives the constant WALK "
       "LEFT_LEFT, which Pascal refuses: use letters, digits and \"_\", not "
       "a digit first\n"},
      {"a hyphen", "$STRIP = walk-left\n$CEL = c.tga\n",
       "Strip name \"walk-left\" is not a Pascal identifier !  Line 1",
       "plenkart: m.mrg:1: strip name \"walk-left\" gives the constant "
       "WALK-LEFT_LEFT, which Pascal refuses: use letters, digits and \"_\", "
       "not a digit first\n"},
      {"a digit first", "$STRIP = 1up\n$CEL = c.tga\n",
       "Strip name \"1up\" is not a Pascal identifier !  Line 1",
       "plenkart: m.mrg:1: strip name \"1up\" gives the constant 1UP_LEFT, "
       "which Pascal refuses: use letters, digits and \"_\", not a digit "
       "first\n"},
      {"two strips, one constant",
       "$STRIP = Walk\n$CEL = c.tga\n$STRIP = walk\n$CEL = c.tga\n",
       "Constant WALK_LEFT declared twice (first by line 1) !  Line 3",
       "plenkart: m.mrg:3: strip \"walk\" gives the constants WALK_LEFT, _TOP, "
       "_WIDTH and _HEIGHT, which line 1 gave already\n"},
      {"a strip and a cel, one constant",
       "$STRIP = A_CEL_0\n$CEL = c.tga\n$STRIP = a\n$CEL = c.tga\n",
       "Constant A_CEL_0_LEFT declared twice (first by line 1) !  Line 4",
       "plenkart: m.mrg:4: this cel gives the constants A_CEL_0_LEFT, _TOP, "
       "_WIDTH and _HEIGHT, which line 1 gave already\n"},
      {"a cel's constants past fpc's 127 characters",
       "$STRIP = " + letters120 + "\n$CEL = c.tga\n",
       "Constant " + std::string(120, 'W') +
           "_CEL_0_HEIGHT is longer than 127 characters !  Line 2",
       "plenkart: m.mrg:2: this cel gives the constant " +
           std::string(120, 'W') +
           "_CEL_0_HEIGHT of 133 characters, where Free Pascal keeps 127: use "
           "a shorter strip name\n"},
      {"no strip", "; nothing yet\n", "Merge file without a $STRIP token !",
       "plenkart: m.mrg: no $STRIP line: the include file would declare "
       "nothing\n"},
      {"a strip without cels", "$STRIP = walk\n$STRIP = run\n$CEL = c.tga\n",
       "Strip \"walk\" without a $CEL token !  Line 1",
       "plenkart: m.mrg:1: strip \"walk\" has no $CEL line under it: it "
       "would be 0 x 0 pixels\n",
       "the strip's constants are declared, all of them 0 or its top"},
      {"no cel at all", "$STRIP = walk\n",
       "Strip \"walk\" without a $CEL token !  Line 1",
       "plenkart: m.mrg:1: strip \"walk\" has no $CEL line under it: it "
       "would be 0 x 0 pixels\n",
       "the strip's constants are declared; the image is 0 x 0"},
      {"a token without its $", "$STRIP = s\nCEL = c.tga\n",
       "Token CEL without its $ !  Line 2",
       "plenkart: m.mrg:2: a line that does not begin with \"$\" is a "
       "comment: write $CEL\n",
       "the line is a comment: the cel is missing and the strip is 0 x 0"},
      {"an output folder without its $",
       "OUTPUTDIR = out\n$STRIP = s\n$CEL = c.tga\n",
       "Token OUTPUTDIR without its $ !  Line 1",
       "plenkart: m.mrg:1: a line that does not begin with \"$\" is a "
       "comment: write $OUTPUTDIR\n",
       "the line is a comment: the outputs go to the current folder"},
      {"a token without its $, lower case",
       "$STRIP = s\n$CEL = c.tga\n"
       "  strip=walk\n$CEL = c.tga\n",
       "Token STRIP without its $ !  Line 3",
       "plenkart: m.mrg:3: a line that does not begin with \"$\" is a "
       "comment: write $STRIP\n",
       "the line is a comment: its cel goes to the strip above"},
      {"an indented line", "$STRIP = s\n  $CEL = c.tga\n$CEL = c.tga\n",
       "Blanks before the $ of a token !  Line 2",
       "plenkart: m.mrg:2: blanks before \"$\": without --strict the line is "
       "ignored\n",
       "the line is ignored: the strip has one cel fewer"},
      {"an indented line, tab", "$STRIP = s\n\t$CEL = c.tga\n$CEL = c.tga\n",
       "Blanks before the $ of a token !  Line 2",
       "plenkart: m.mrg:2: blanks before \"$\": without --strict the line is "
       "ignored\n",
       "the line is ignored: the strip has one cel fewer"},
      // Two merge files joined, the second saved with a byte-order mark.
      {"a byte-order mark inside the file",
       "$STRIP = s\n$CEL = c.tga\n\xEF\xBB\xBF$STRIP = t\n$CEL = c.tga\n",
       "Invisible characters before the $ of a token !  Line 3",
       Invisible('3', "U+FEFF"),
       "the line is a comment: its cel goes to the strip above"},
      {"a no-break space", "$STRIP = s\n\xC2\xA0$CEL = c.tga\n$CEL = c.tga\n",
       "Invisible characters before the $ of a token !  Line 2",
       Invisible('2', "U+00A0"),
       "the line is a comment: the strip has one cel fewer"},
      {"a zero-width space after a blank",
       "$STRIP = s\n \xE2\x80\x8B$CEL = c.tga\n$CEL = c.tga\n",
       "Invisible characters before the $ of a token !  Line 2",
       Invisible('2', "U+200B"),
       "the line is a comment: the strip has one cel fewer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", c.merge_file);
    ChildResult r = RunTool({"--strict", "m.mrg"}, dir.path());
    EXPECT_EQ(r.out, kBanner + kLoading + ErrorLine(c.error));
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames(), "c.tga m.mrg");
    r = RunTool({"m.mrg"}, dir.path());
    EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
    EXPECT_EQ(r.err, "");
    const ChildResult compiled = CompileWith(dir, "m.INC");
    if (c.fpc_takes != nullptr) {
      EXPECT_EQ(compiled.exit_status, 0) << compiled.out;
    } else {
      EXPECT_NE(compiled.exit_status, 0) << "fpc takes what --strict refuses";
    }
  }
}

// Every character Unicode gives as a space (class Zs) or a separator, and
// those that show as nothing, before a "$" fail the line; so do the no-break
// space and soft hyphen of Windows-1252. Without --strict the cel is dropped.
TEST(Strict, EveryBlankOrInvisibleCharacterBeforeATokenFails) {
  const struct {
    const char* bytes;
    const char* code_point;
  } cases[] = {
      {"\xC2\xA0", "U+00A0"},     {"\xC2\xAD", "U+00AD"},
      {"\xE1\x9A\x80", "U+1680"}, {"\xE1\xA0\x8E", "U+180E"},
      {"\xE2\x80\x80", "U+2000"}, {"\xE2\x80\x82", "U+2002"},
      {"\xE2\x80\x83", "U+2003"}, {"\xE2\x80\x8A", "U+200A"},
      {"\xE2\x80\x8D", "U+200D"}, {"\xE2\x80\xA8", "U+2028"},
      {"\xE2\x80\xA9", "U+2029"}, {"\xE2\x80\xAF", "U+202F"},
      {"\xE2\x81\x9F", "U+205F"}, {"\xE2\x81\xA0", "U+2060"},
      {"\xE3\x80\x80", "U+3000"}, {"\xEF\xBB\xBF", "U+FEFF"},
      {"\xA0", "U+00A0"},         {"\xAD", "U+00AD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_point);
    TempDir dir;
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg",
              std::string("$STRIP = s\n") + c.bytes + "$CEL = c.tga\n");
    const ChildResult r = RunTool({"--strict", "m.mrg"}, dir.path());
    EXPECT_EQ(r.err, Invisible('2', c.code_point));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames(), "c.tga m.mrg");
  }
}

// What passes: identifiers of any case, "_", digits after the first, and
// names whose longest constant is as long as fpc keeps; fpc compiles each
// include file and finds its longest constant.
TEST(Strict, WhatItTakesFreePascalCompiles) {
  ASSERT_TRUE(HaveFreePascal()) << "fpc (/usr/bin/fpc) is not installed";
  // Built with +=: GCC 12 warns falsely of bounds on a temporary's + here.
  std::string longest_merge_file = "$STRIP = ";
  longest_merge_file += std::string(114, 'w');
  longest_merge_file += "\n$CEL = c.tga\n";
  std::string longest_constant(114, 'W');
  longest_constant += "_CEL_0_HEIGHT";
  const struct {
    const char* name;
    std::string merge_file;
    std::string longest;
  } cases[] = {
      {"mixed names",
       "  ; an indented comment\n$STRIP = _walk2\n$CEL = c.tga\n"
       "$CEL = c.tga\n$STRIP = Walk_Left\n$CEL = c.tga\n",
       "WALK_LEFT_CEL_0_HEIGHT"},
      {"a comment that begins with a token's word",
       "; STRIP notes\n"
       "Strip the background\n"
       "$STRIP = s\n$CEL = c.tga\n",
       "S_CEL_0_HEIGHT"},
      {"constants of exactly 127 characters", longest_merge_file,
       longest_constant},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", c.merge_file);
    const ChildResult r = RunTool({"--strict", "m.mrg"}, dir.path());
    EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
    EXPECT_EQ(r.exit_status, 0);
    const ChildResult compiled = CompileWith(dir, "m.INC", c.longest);
    EXPECT_EQ(compiled.exit_status, 0) << compiled.out;
  }
}

}  // namespace
