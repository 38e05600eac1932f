// Runs the real binary in a temporary directory and checks its standard
// output byte for byte, its exit status and both output files. Free Pascal's
// TGA reader (and ImageMagick, where installed) decodes the merged image and
// Free Pascal compiles the include file, so the outputs are judged by readers
// we did not write.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "test_support/child_process.h"
#include "test_support/composition.h"
#include "test_support/console_lines.h"
#include "test_support/free_pascal.h"
#include "test_support/image_decoders.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

// One named rectangle of the include file, either a whole strip or a single cel. For a strip, the
// width is the sum of its cels' widths and the height is that of its tallest cel.
struct Rect {
  std::string name;
  int left, top, width, height;
};

// The include file as a reader expects it, written out independently.
std::string ExpectedInclude(const std::vector<Rect>& rects) {
  // Written even when `rects` is empty, since a merge without strips still gives an include file
  // holding this one line.
  std::string text = "Const\r\n";
  for (const Rect& r : rects) {
    // The padding before each equals sign is part of the format: the four suffixes differ in
    // length, and the spaces line the signs up within one rectangle.
    text += "     " + r.name + "_LEFT   = " + std::to_string(r.left) + ";\r\n";
    text += "     " + r.name + "_TOP    = " + std::to_string(r.top) + ";\r\n";
    text += "     " + r.name + "_WIDTH  = " + std::to_string(r.width) + ";\r\n";
    text +=
        "     " + r.name + "_HEIGHT = " + std::to_string(r.height) + ";\r\n";
  }
  return text;
}

// Counting stops at the first empty argument, so {"", "m.mrg"} counts as 0 although a usable name
// follows. Each case must print the banner and usage on standard output, the count on standard
// error, and exit with 2 rather than the 1 of a failed merge.
TEST(EndToEnd, UsageForAnyOtherArgumentCount) {
  TempDir dir;
  const struct {
    std::vector<std::string> arguments;
    int counted;  // up to the first empty one
  } cases[] = {{{}, 0}, {{"a.mrg", "b.mrg"}, 2}, {{""}, 0}, {{"", "m.mrg"}, 0}};
  for (const auto& c : cases) {
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, "plenkart: one merge file is needed, and " +
                         std::to_string(c.counted) +
                         " are given (plenkart --help lists the options)\n");
    EXPECT_EQ(r.exit_status, 2);
  }
  // All four runs share the directory, so one look at the end shows that none of them created
  // anything.
  EXPECT_EQ(dir.ListNames(), "");
}

// Here the count stops after "m.mrg" and comes to 1, so the merge runs as if the empty argument
// were not there.
TEST(EndToEnd, AnEmptyArgumentAfterTheFirstIsNotCounted) {
  TempDir dir;
  // An empty merge file is enough for success, so the test needs no cel.
  dir.Write("m.mrg", "");
  const ChildResult r = RunTool({"m.mrg", ""}, dir.path());
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
  EXPECT_EQ(r.exit_status, 0);
}

TEST(EndToEnd, LoadingFailures) {
  TempDir dir;
  dir.Write("token.mrg", "; line 1\r\n$STRIP = a\r\n$STRIPS = b\r\n");
  dir.Write("cel.mrg", "$STRIP=a\n$CEL=missing.tga\n");
  const struct {
    const char* merge_file;
    std::string error;
    std::string diagnostic;
  } cases[] = {
      {"absent.mrg", "File not found",
       "plenkart: absent.mrg: No such file or directory\n"},
      {"token.mrg", "Unknown Token \"$STRIPS\". Line 3",
       "plenkart: token.mrg:3: unknown token \"$STRIPS\": the tokens are "
       "$OUTPUTDIR, $STRIP and $CEL\n"},
      {"cel.mrg", "File not found",
       "plenkart: cel.mrg:2: missing.tga: No such file or directory\n"},
  };
  // Earlier outputs of each stay as they were.
  for (const char* stem : {"absent", "token", "cel"}) {
    // The absent merge file gets earlier outputs too: a run that cannot even open its input must
    // not touch the files it would have replaced.
    dir.Write(std::string(stem) + ".INC", "earlier");
    dir.Write(std::string(stem) + ".TGA", "earlier");
  }
  // Taken after the earlier outputs are written, so a file added or removed by any of the three
  // runs makes the later comparison fail.
  const std::string listing = dir.ListNames();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merge_file);
    const ChildResult r = RunTool({c.merge_file}, dir.path());
    // Standard output stops after the loading line, which shows that the failure came before
    // layout began. The line number of a missing cel appears in the diagnostic on standard error,
    // not here.
    EXPECT_EQ(r.out, kBanner + kLoading + "Error - " + c.error + "\r\n");
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
  }
  EXPECT_EQ(dir.ListNames(), listing);
  for (const char* stem : {"absent", "token", "cel"}) {
    EXPECT_EQ(dir.Read(std::string(stem) + ".INC"), "earlier");
    EXPECT_EQ(dir.Read(std::string(stem) + ".TGA"), "earlier");
  }
}

// `utf8` as UTF-16 bytes with its byte-order mark.
std::string Utf16WithMark(const std::string& utf8, bool big_endian) {
  // Works in two steps: the UTF-8 text is first decoded to 16-bit units, then each unit is written
  // in the byte order asked for. The input may hold only ASCII and two-byte sequences.
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      units += char16_t{b};
      i += 1;
    } else {  // two-byte sequences are all these tests use
      // Joins the low five bits of the lead byte to the low six of the next. For C3 A9, 3 shifted
      // left by 6 is C0, and with 29 that gives E9, the code of é.
      units += static_cast<char16_t>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      i += 2;
    }
  }
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u);
    // Built from a list of two characters, so the zero byte of an ASCII unit is kept: "$" becomes
    // 24 00 in little-endian order. A C-style string would end at that zero.
    out += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// The same merge file as editors and shells save it: plain, with a UTF-8
// mark, or in UTF-16 with its mark. Each gives the outputs and the messages
// of the plain file, line numbers included.
TEST(EndToEnd, MergeFilesInEveryEncodingEditorsWrite) {
  // The accented letter stands in both the strip name and the cel's file name, so a wrong
  // conversion would show in the include file and also stop the cel from being found.
  const std::string good =
      "$OUTPUTDIR = out\r\n$STRIP = H\xC3\xA9ros\r\n$CEL = "
      "h\xC3\xA9ros.tga\r\n";
  const std::string bad = "; comment\r\n$STRIP = a\r\n\r\n$B\xC3\xA9 = x\r\n";
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> encode;
  } encodings[] = {
      {"UTF-8 without a mark", [](const std::string& t) { return t; }},
      {"UTF-8 with a mark",
       [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"UTF-16LE",
       [](const std::string& t) { return Utf16WithMark(t, false); }},
      {"UTF-16BE", [](const std::string& t) { return Utf16WithMark(t, true); }},
  };
  for (const auto& e : encodings) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    // The tool does not create the output directory; a missing one is an error, as
    // FailuresLeaveNoBrokenFile shows.
    fs::create_directory(dir.Path("out"));
    dir.Write("h\xC3\xA9ros.tga", PatternTGA(3, 2, 1).Bytes());
    dir.Write("m.mrg", e.encode(good));
    dir.Write("bad.mrg", e.encode(bad));
    const ChildResult r = RunTool({"m.mrg"}, dir.path());
    EXPECT_EQ(r.out, SuccessLines("out/m"));
    EXPECT_EQ(r.exit_status, 0);
    // The strip name is put in capitals, but the two bytes of é stay as they are: ASCII letters
    // alone change case.
    EXPECT_EQ(dir.Read("out/m.INC"),
              ExpectedInclude({{"H\xC3\xA9ROS", 0, 0, 3, 2},
                               {"H\xC3\xA9ROS_CEL_0", 0, 0, 3, 2}}));
    // With a single cel the sheet has the cel's own size, so the expected pixels are the
    // pattern's, with no black filling.
    EXPECT_EQ(dir.Read("out/m.TGA"),
              MergedHeader(3, 2) + PatternPixels(3, 2, 1));
    const ChildResult failed = RunTool({"bad.mrg"}, dir.path());
    EXPECT_EQ(
        failed.out,
        kBanner + kLoading + ErrorLine("Unknown Token \"$B\xC3\xA9\". Line 4"));
    EXPECT_EQ(failed.exit_status, 1);
  }
}

// A cel to be generated before the run. `seed` picks the pattern, and different seeds within a
// case make a swapped or misplaced cel visible in the merged pixels.
struct CelFile {
  std::string name;
  int width, height, seed;
  bool top_first;
  bool right_to_left = false;  // each row stored from its rightmost pixel
};

// One merge with its input and the expected results. `width` and `height` are those of the whole
// sheet. Each placement gives left, top, width, height and seed, and that seed must match the one
// of the cel file it stands for.
struct LayoutCase {
  const char* name;
  std::vector<CelFile> cels;
  std::string merge_file;
  int width, height;
  std::vector<Rect> rects;
  std::vector<Placement> placements;
  std::string include;  // when empty, made from the rectangles
};

// Cels stand side by side from the left, strips are stacked downwards, and the sheet is as wide as
// its widest strip. In the worked example Walk is 32 + 16 = 48 wide and max(48, 40) = 48 high, so
// fx starts at top 48 and the sheet is 48 x (48 + 8) = 48 x 56.
TEST(EndToEnd, LayoutAndBothOutputs) {
  // The worked example spells its include file out in full, so the format is also checked without
  // ExpectedInclude. The empty merge file gives its text too, and the other cases leave `include`
  // empty and list rectangles.
  const std::vector<LayoutCase> cases = {
      {"worked example",
       {{"w0.tga", 32, 48, 1, true},
        {"w1.tga", 16, 40, 2, false},
        {"fx.tga", 8, 8, 3, true}},
       "$STRIP = Walk\r\n$CEL = w0.tga\r\n$CEL = w1.tga\r\n"
       "$STRIP = fx\r\n$CEL = fx.tga\r\n",
       48,
       56,
       {},
       {{0, 0, 32, 48, 1}, {32, 0, 16, 40, 2}, {0, 48, 8, 8, 3}},
       "Const\r\n"
       "     WALK_LEFT   = 0;\r\n"
       "     WALK_TOP    = 0;\r\n"
       "     WALK_WIDTH  = 48;\r\n"
       "     WALK_HEIGHT = 48;\r\n"
       "     WALK_CEL_0_LEFT   = 0;\r\n"
       "     WALK_CEL_0_TOP    = 0;\r\n"
       "     WALK_CEL_0_WIDTH  = 32;\r\n"
       "     WALK_CEL_0_HEIGHT = 48;\r\n"
       "     WALK_CEL_1_LEFT   = 32;\r\n"
       "     WALK_CEL_1_TOP    = 0;\r\n"
       "     WALK_CEL_1_WIDTH  = 16;\r\n"
       "     WALK_CEL_1_HEIGHT = 40;\r\n"
       "     FX_LEFT   = 0;\r\n"
       "     FX_TOP    = 48;\r\n"
       "     FX_WIDTH  = 8;\r\n"
       "     FX_HEIGHT = 8;\r\n"
       "     FX_CEL_0_LEFT   = 0;\r\n"
       "     FX_CEL_0_TOP    = 48;\r\n"
       "     FX_CEL_0_WIDTH  = 8;\r\n"
       "     FX_CEL_0_HEIGHT = 8;\r\n"},
      {"strips 100, 40 and 70 wide: black to the right of the narrow ones",
       {{"a.tga", 100, 2, 4, true},
        {"b.tga", 40, 3, 5, false},
        {"c.tga", 70, 1, 6, true}},
       "$STRIP=a\n$CEL=a.tga\n$STRIP=b\n$CEL=b.tga\n$STRIP=c\n$CEL=c.tga\n",
       100,
       6,
       {{"A", 0, 0, 100, 2},
        {"A_CEL_0", 0, 0, 100, 2},
        {"B", 0, 2, 40, 3},
        {"B_CEL_0", 0, 2, 40, 3},
        {"C", 0, 5, 70, 1},
        {"C_CEL_0", 0, 5, 70, 1}},
       {{0, 0, 100, 2, 4}, {0, 2, 40, 3, 5}, {0, 5, 70, 1, 6}},
       ""},
      {"a strip without cels adds no height; cel numbers restart",
       {{"a.tga", 3, 2, 7, true}, {"b.tga", 2, 2, 8, true}},
       "$STRIP=one\r\n$CEL=a.tga\r\n$CEL=b.tga\r\n$STRIP=none\r\n"
       "$STRIP=two\r\n$CEL=b.tga\r\n",
       5,
       4,
       {{"ONE", 0, 0, 5, 2},
        {"ONE_CEL_0", 0, 0, 3, 2},
        {"ONE_CEL_1", 3, 0, 2, 2},
        {"NONE", 0, 2, 0, 0},
        {"TWO", 0, 2, 2, 2},
        {"TWO_CEL_0", 0, 2, 2, 2}},
       {{0, 0, 3, 2, 7}, {3, 0, 2, 2, 8}, {0, 2, 2, 2, 8}},
       ""},
      {"a cel listed twice stands twice; shorter cels have black below",
       {{"tall.tga", 2, 5, 9, false}, {"low.tga", 3, 2, 10, true}},
       "$STRIP=Hero Walk-2\n$CEL=low.tga\n$CEL=tall.tga\n$CEL=low.tga\n",
       8,
       5,
       {{"HERO WALK-2", 0, 0, 8, 5},
        {"HERO WALK-2_CEL_0", 0, 0, 3, 2},
        {"HERO WALK-2_CEL_1", 3, 0, 2, 5},
        {"HERO WALK-2_CEL_2", 5, 0, 3, 2}},
       {{0, 0, 3, 2, 10}, {3, 0, 2, 5, 9}, {5, 0, 3, 2, 10}},
       ""},
      {"bottom-first and top-first cels both stand upright",
       {{"up.tga", 4, 3, 11, true}, {"down.tga", 4, 3, 11, false}},
       "$strip=mIxEd\r$cel=up.tga\r$cel=down.tga\r",
       8,
       3,
       {{"MIXED", 0, 0, 8, 3},
        {"MIXED_CEL_0", 0, 0, 4, 3},
        {"MIXED_CEL_1", 4, 0, 4, 3}},
       {{0, 0, 4, 3, 11}, {4, 0, 4, 3, 11}},
       ""},
      {"cels stored right to left, read whole at load or at the save",
       {{"a.tga", 100, 20, 12, true, true},
        {"b.tga", 100, 20, 13, false, true},
        {"c.tga", 3, 2, 14, false, true}},
       "$STRIP=r\n$CEL=a.tga\n$CEL=b.tga\n$CEL=c.tga\n",
       203,
       20,
       {{"R", 0, 0, 203, 20},
        {"R_CEL_0", 0, 0, 100, 20},
        {"R_CEL_1", 100, 0, 100, 20},
        {"R_CEL_2", 200, 0, 3, 2}},
       {{0, 0, 100, 20, 12}, {100, 0, 100, 20, 13}, {200, 0, 3, 2, 14}},
       ""},
      {"an empty merge file", {}, "", 0, 0, {}, {}, "Const\r\n"},
  };
  const std::vector<ImageDecoder> decoders = IndependentDecoders();
  // Without this the decoder loop below would run zero times and the test would pass with no
  // outside reader having seen the image.
  ASSERT_FALSE(decoders.empty())
      << "no independent TGA decoder: install fpc (its FPReadTGA judges the "
         "merged image)";
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const CelFile& cel : c.cels) {
      TGAFixture f = PatternTGA(cel.width, cel.height, cel.seed, cel.top_first);
      if (cel.right_to_left) {
        // Bit 0x10 of the TGA descriptor says that rows run from right to left. Mirroring the
        // stored pixels as well leaves the picture unchanged, so the expected sheet needs no
        // special case. The bit is added with an OR to keep the row order already set in the
        // descriptor.
        f.descriptor |= 0x10;
        f.pixels = MirrorRows(f.pixels, cel.width);
      }
      dir.Write(cel.name, f.Bytes());
    }
    // The capitals in the name check that an upper-case extension is cut off as well and that the
    // outputs keep the case of the base name.
    dir.Write("HERO.MRG", c.merge_file);
    const ChildResult r = RunTool({"HERO.MRG"}, dir.path());
    // Without $OUTPUTDIR the outputs go to the working directory, and the messages name it by its
    // full path.
    EXPECT_EQ(r.out, SuccessLines(dir.path() + "/HERO"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);

    EXPECT_EQ(dir.Read("HERO.INC"),
              c.include.empty() ? ExpectedInclude(c.rects) : c.include);
    const std::string composed = Compose(c.width, c.height, c.placements);
    // Compares the whole file, so extra bytes after the pixels would fail as well as wrong ones.
    EXPECT_EQ(dir.Read("HERO.TGA"), MergedHeader(c.width, c.height) + composed);
    if (c.width == 0) continue;  // nothing for a decoder to show
    for (const ImageDecoder& decoder : decoders) {
      // The comparison above relies on our own idea of the header; this one shows that another
      // reader takes the same header and pixels for the same picture.
      EXPECT_EQ(decoder.decode(dir.Path("HERO.TGA")), composed) << decoder.name;
    }
  }
}

TEST(EndToEnd, FreePascalCompilesTheIncludeFile) {
  // A missing compiler fails the test instead of skipping it, so the check cannot drop out
  // unnoticed.
  ASSERT_TRUE(HaveFreePascal()) << "fpc (/usr/bin/fpc) is not installed";
  TempDir dir;
  dir.Write("w0.tga", PatternTGA(32, 48, 1).Bytes());
  dir.Write("w1.tga", PatternTGA(16, 40, 2).Bytes());
  dir.Write("fx.tga", PatternTGA(8, 8, 3).Bytes());
  dir.Write("hero.mrg",
            "$STRIP=Walk\r\n$CEL=w0.tga\r\n$CEL=w1.tga\r\n$STRIP=fx\r\n$CEL=fx."
            "tga\r\n");
  ASSERT_EQ(RunTool({"hero.mrg"}, dir.path()).exit_status, 0);
  // The program prints constants from both strips. WALK_WIDTH is 32 + 16 = 48, the second cel
  // starts at 32 and is 40 high, FX_TOP is the height of the taller Walk cel, 48, and the fx cel
  // is 8 wide.
  dir.Write(
      "check.pas",
      "program check;\n{$I hero.INC}\nbegin\n"
      "  writeln(WALK_WIDTH, ' ', WALK_CEL_1_LEFT, ' ', WALK_CEL_1_HEIGHT, "
      "' ', FX_TOP, ' ', FX_CEL_0_WIDTH);\nend.\n");
  const ChildResult compile = CompilePascal(dir.path(), "check");
  ASSERT_EQ(compile.exit_status, 0) << compile.out << compile.err;
  const ChildResult run = RunChild({dir.Path("check")}, {});
  EXPECT_EQ(run.out, "48 32 40 48 8\n");
}

// The first run makes an 18 x 9 sheet and the second a 1 x 1 one, with other strip names. Both new
// files are shorter, so writing over the old ones without cutting them would leave old bytes at
// the end and fail the exact comparison.
TEST(EndToEnd, ARerunReplacesBothFilesCompletely) {
  TempDir dir;
  dir.Write("big.tga", PatternTGA(9, 9, 1).Bytes());
  dir.Write("small.tga", PatternTGA(1, 1, 2).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=big.tga\n$CEL=big.tga\n");
  ASSERT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
  dir.Write("m.mrg", "$STRIP=t\n$CEL=small.tga\n");
  ASSERT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
  EXPECT_EQ(dir.Read("m.INC"),
            ExpectedInclude({{"T", 0, 0, 1, 1}, {"T_CEL_0", 0, 0, 1, 1}}));
  EXPECT_EQ(dir.Read("m.TGA"), MergedHeader(1, 1) + PatternPixels(1, 1, 2));
}

// The base name ends at the first dot, so hero.walk.mrg gives hero. Of several $OUTPUTDIR lines
// the last one counts, even after the strips, and the spaces around its value are dropped.
TEST(EndToEnd, OutputDirAndBaseNameRules) {
  TempDir dir;
  fs::create_directories(dir.Path("out/art"));
  dir.Write("c.tga", PatternTGA(1, 1, 0).Bytes());
  // The directory "nowhere" does not exist. The run succeeds all the same, so a value that is
  // replaced later must not be checked when it is read.
  dir.Write("hero.walk.mrg",
            "$OUTPUTDIR=nowhere\n$STRIP=s\n$CEL=c.tga\n"
            "$OUTPUTDIR = out \n");
  ChildResult r = RunTool({"hero.walk.mrg"}, dir.path());
  EXPECT_EQ(r.out, SuccessLines("out/hero"));
  EXPECT_TRUE(dir.Exists("out/hero.INC"));
  EXPECT_TRUE(dir.Exists("out/hero.TGA"));

  fs::create_directory(dir.Path("art"));
  // The name starts with a dot, so its base name is empty and the outputs are called just .INC and
  // .TGA. The slash at the end of $OUTPUTDIR is not doubled, and the path is taken from the
  // working directory, not from art/, where the merge file lies.
  dir.Write("art/.hidden.mrg", "$OUTPUTDIR=out/art/\n");
  r = RunTool({"art/.hidden.mrg"}, dir.path());
  EXPECT_EQ(r.out, SuccessLines("out/art/"));
  EXPECT_EQ(dir.Read("out/art/.INC"), "Const\r\n");
  // A merge without cels still writes an image file: a header for 0 x 0 and no pixels.
  EXPECT_EQ(dir.Read("out/art/.TGA"), MergedHeader(0, 0));
}

// Lets the table describe a name that has become a directory, which has no bytes to compare. Any
// other name goes to Read, from which the table expects "<missing>" when there is no file.
std::string Contents(const TempDir& dir, const std::string& name) {
  return fs::is_directory(dir.Path(name)) ? "<directory>" : dir.Read(name);
}

// What a failing run prints and leaves: both earlier outputs stay byte for
// byte, whichever phase fails, and no temporary remains.
TEST(EndToEnd, FailuresLeaveNoBrokenFile) {
  const std::string old_inc = "old include file";
  const std::string old_tga = "old image";
  // Printed between the include file's phase and the image's, so its presence in the expected
  // output tells which of the two failed.
  const std::string saving = SavingLine("out/m");
  const struct {
    const char* name;
    // Runs after the common setup, which on its own would merge successfully, so what this changes
    // is the cause of the failure.
    std::function<void(const TempDir&)> prepare;
    // Root passes over permission bits, so the cases that depend on a file mode must run the tool
    // without those rights.
    bool unprivileged;
    std::string after_banner;
    std::string inc;  // out/m.INC afterwards, "<missing>" or "<directory>"
    std::string tga;
    // Null where out/ itself is gone and there is nothing to list. Otherwise a temporary left
    // behind would show up here as an extra name.
    const char* listing;  // of out/
  } cases[] = {
      {"missing output directory",
       [](const TempDir& d) { fs::remove_all(d.Path("out")); }, false,
       kLoading + kBuilding + "Error - Invalid filename\r\n", "<missing>",
       "<missing>", nullptr},
      {"read-only include file",
       [](const TempDir& d) { chmod(d.Path("out/m.INC").c_str(), 0444); }, true,
       kLoading + kBuilding + "Error - File access denied\r\n", old_inc,
       old_tga, "m.INC m.TGA"},
      {"include file name taken by a directory",
       [](const TempDir& d) {
         fs::remove(d.Path("out/m.INC"));
         fs::create_directory(d.Path("out/m.INC"));
       },
       false, kLoading + kBuilding + "Error - File access denied\r\n",
       "<directory>", old_tga, "m.INC m.TGA"},
      {"image name taken by a directory: neither output changes",
       [](const TempDir& d) {
         fs::remove(d.Path("out/m.TGA"));
         fs::create_directory(d.Path("out/m.TGA"));
       },
       false, kLoading + kBuilding + saving + "Error - File access denied\r\n",
       old_inc, "<directory>", "m.INC m.TGA"},
      {"read-only image: neither output changes",
       [](const TempDir& d) {
         chmod(d.Path("out/m.TGA").c_str(), 0444);
         // The include file stays writable, so the refusal can come only from the image. By then
         // the new include file has been prepared, yet the old one must survive.
         chmod(d.Path("out/m.INC").c_str(), 0666);
       },
       true, kLoading + kBuilding + saving + "Error - File access denied\r\n",
       old_inc, old_tga, "m.INC m.TGA"},
      {"output directory not writable",
       [](const TempDir& d) {
         // The files are removed before the directory loses its write permission, since removing a
         // name needs that permission for anyone but root.
         fs::remove(d.Path("out/m.INC"));
         fs::remove(d.Path("out/m.TGA"));
         chmod(d.Path("out").c_str(), 0555);
       },
       true, kLoading + kBuilding + "Error - File access denied\r\n",
       "<missing>", "<missing>", ""},
      {"layout one wider than 65535",
       [](const TempDir& d) {
         // Beside the 65535-wide cel this one brings the strip to 65535 + 1 = 65536, the first
         // width over the limit.
         d.Write("one.tga", PatternTGA(1, 1, 2).Bytes());
         d.Write("m.mrg",
                 "$OUTPUTDIR=out\n$STRIP=s\n$CEL=wide.tga\n$CEL=one.tga\n");
       },
       false,
       kLoading + kBuilding +
           "Error - Merged Image too large (65536 x 1), the limit is 65535 x "
           "65535 !\r\n",
       old_inc, old_tga, "m.INC m.TGA"},
      {"layout higher than 65535",
       [](const TempDir& d) {
         // Two strips stack to 65534 + 2 = 65536. The sheet is 2 wide because c.tga, the wider
         // cel, is 2 x 2.
         d.Write(
             "m.mrg",
             "$OUTPUTDIR=out\n$STRIP=s\n$CEL=high.tga\n$STRIP=t\n$CEL=c.tga\n");
       },
       false,
       kLoading + kBuilding +
           "Error - Merged Image too large (2 x 65536), the limit is 65535 x "
           "65535 !\r\n",
       old_inc, old_tga, "m.INC m.TGA"},
  };
  // Also with temporaries that have names from the start, as where the file
  // system gives no unnamed ones: none may be left.
  for (const bool named : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporaries" : ""));
      TempDir dir;
      fs::create_directory(dir.Path("out"));
      // The mode given at creation is cut down by the umask, so it is set again here; otherwise an
      // unprivileged run could be refused for a reason the case did not intend. The same holds for
      // the two output files below.
      chmod(dir.Path("out").c_str(), 0777);
      dir.Write("out/m.INC", old_inc);
      dir.Write("out/m.TGA", old_tga);
      chmod(dir.Path("out/m.INC").c_str(), 0666);
      chmod(dir.Path("out/m.TGA").c_str(), 0666);
      dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
      dir.Write("wide.tga", PatternTGA(65535, 1, 1).Bytes());
      dir.Write("high.tga", PatternTGA(1, 65534, 1).Bytes());
      dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
      // Must come last: some cases replace m.mrg or take away permissions that the setup above
      // needs.
      c.prepare(dir);
      ChildOptions options;
      options.working_directory = dir.path();
      options.unprivileged = c.unprivileged;
      const ChildResult r = RunChild(
          SeamedToolCommand({"m.mrg"}, {.named_temporaries = named}), options);
      EXPECT_EQ(r.out, kBanner + c.after_banner);
      EXPECT_TRUE(IsOneDiagnosticLine(r.err, "m.mrg")) << r.err;
      EXPECT_EQ(r.exit_status, 1);
      // Checked for both outputs in each case, because a failure in one file's phase must not let
      // the other be replaced: the two describe the same sheet and would no longer match.
      EXPECT_EQ(Contents(dir, "out/m.INC"), c.inc);
      EXPECT_EQ(Contents(dir, "out/m.TGA"), c.tga);
      if (c.listing != nullptr) {
        EXPECT_EQ(dir.ListNames("out"), c.listing);
      }
      // Takes back the 0555 of the case with the unwritable directory. Where out/ was removed the
      // call has no target, and its result is ignored.
      chmod(dir.Path("out").c_str(), 0777);
    }
}

// The counterpart of the 65536-wide layout that is refused: a sheet of exactly 65535 must pass, so
// the limit itself is included.
TEST(EndToEnd, ExactlyTheLimitPassesAndAReadOnlyCelLoads) {
  TempDir dir;
  dir.Write("wide.tga", PatternTGA(65535, 1, 3).Bytes());
  // Loading needs no more than read access. A tool that opened its cels for writing too would fail
  // here, and running unprivileged makes the mode count.
  chmod(dir.Path("wide.tga").c_str(), 0444);
  dir.Write("m.mrg", "$STRIP=s\n$CEL=wide.tga\n");
  const ChildResult r = RunTool({"m.mrg"}, dir.path(), /*unprivileged=*/true);
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(dir.Read("m.TGA"),
            MergedHeader(65535, 1) + PatternPixels(65535, 1, 3));
}

// Nothing of the time, the directory or the run gets into the outputs.
TEST(EndToEnd, OutputsAreReproducible) {
  std::string outputs[2];
  for (std::string& output : outputs) {
    TempDir dir;  // a new directory each time, made at another moment
    dir.Write("w.tga", PatternTGA(5, 4, 1, false).Bytes());
    dir.Write("f.tga", PatternTGA(3, 2, 2).Bytes());
    dir.Write("m.mrg",
              "$STRIP=walk\r\n$CEL=w.tga\r\n$STRIP=fx\r\n$CEL=f.tga\r\n");
    ASSERT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
    // The console lines are left out, since they name the temporary directory and so differ
    // between the two runs.
    output = dir.Read("m.INC") + dir.Read("m.TGA");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// Searches the raw bytes of the built binary for its description. The text is held with its
// length, so zero bytes in the binary do not end the search early, and a binary that cannot be
// opened leaves it empty and fails the test.
TEST(EndToEnd, TheBinaryCarriesItsDescription) {
  std::ifstream in(PLENKART_BINARY, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("Plenkart - Merges TGA file together"),
            std::string::npos);
}

}  // namespace
