// The options, the dependency file and --strict, run on the real binary.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

const std::string kHelp =
    kBanner + kUsage +
    "\r\n"
    "Options:\r\n"
    "  --depfile FILE  also write FILE, a Make rule naming the merge file "
    "and\r\n"
    "                  every cel as what the outputs are made from\r\n"
    "  --strict        fail on strip names Pascal refuses, constants "
    "declared\r\n"
    "                  twice, no strip, and blanks before a \"$\"\r\n"
    "  --help          print this text\r\n"
    "  --version       print the version line\r\n"
    "  --              end the options\r\n";

TEST(Options, AsConsoleToolsHaveThem) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  dir.Write("--x.mrg", "$STRIP=s\n$CEL=c.tga\n");
  const std::string usage = kBanner + kUsage;
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int exit_status;
  } cases[] = {
      {{"--version"}, kBanner, "", 0},
      {{"--help"}, kHelp, "", 0},
      {{"m.mrg", "--help"}, kHelp, "", 0},
      {{"--bogus", "m.mrg"}, usage, "plenkart: unknown option --bogus\n", 2},
      {{"--x.mrg"}, usage, "plenkart: unknown option --x.mrg\n", 2},
      {{"--depfile"}, usage, "plenkart: --depfile needs a file name\n", 2},
      {{"--depfile=m.d", "m.mrg", "--depfile"},
       usage,
       "plenkart: --depfile needs a file name\n",
       2},
      {{"--depfile=", "m.mrg"},
       usage,
       "plenkart: --depfile needs a file name\n",
       2},
      {{"--strict"},
       usage,
       "plenkart: one merge file is needed, and 0 are given\n",
       2},
      {{"--", "--x.mrg"}, SuccessLines(dir.path() + "/--x"), "", 0},
      {{"m.mrg", "--strict"}, SuccessLines(dir.path() + "/m"), "", 0},
      {{"--depfile", "m.d", "m.mrg"}, SuccessLines(dir.path() + "/m"), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.exit_status);
  }
}

// The rule names both outputs and, each once and in merge-file order, the
// merge file and its cels, names escaped for make; each prerequisite is a
// target too. A relative dependency file gets the names as the tool opened
// them, an absolute one absolute names.
TEST(DependencyFile, NamesWhatTheOutputsAreMadeOf) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("art dir"));
  std::filesystem::create_directories(dir.Path("out"));
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("art dir/#1$.tga", PatternTGA(3, 2, 2).Bytes());
  dir.Write("m.mrg",
            "$OUTPUTDIR = out\n$STRIP = s\n$CEL = a.tga\n"
            "$CEL = art dir/#1$.tga\n$STRIP = t\n$CEL = a.tga\n");
  ChildResult r = RunTool({"--depfile", "out/m.d", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("out/m.d"),
            "out/m.TGA out/m.INC: \\\n"
            " m.mrg \\\n"
            " a.tga \\\n"
            " art\\ dir/\\#1$$.tga\n"
            "\n"
            "m.mrg:\n"
            "\n"
            "a.tga:\n"
            "\n"
            "art\\ dir/\\#1$$.tga:\n");

  const std::string d = dir.path();
  r = RunTool({"--depfile=" + d + "/m.d", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("m.d"), d + "/out/m.TGA " + d + "/out/m.INC: \\\n "  //
                                 + d + "/m.mrg \\\n " + d + "/a.tga \\\n " + d +
                                 "/art\\ dir/\\#1$$.tga\n\n" + d +
                                 "/m.mrg:\n\n" + d + "/a.tga:\n\n" + d +
                                 "/art\\ dir/\\#1$$.tga:\n");

  // Without $OUTPUTDIR the outputs are in the current directory.
  dir.Write("n.mrg", "$STRIP = s\n$CEL = a.tga\n");
  r = RunTool({"--depfile", "n.d", "n.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("n.d"),
            "n.TGA n.INC: \\\n n.mrg \\\n a.tga\n\nn.mrg:\n\na.tga:\n");
}

// The dependency file is one result with the outputs: a run that fails
// leaves the earlier three, one that completes the new three.
TEST(DependencyFile, IsOneResultWithTheOutputs) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* merge_file;
    std::string error;
    std::string diagnostic;
  } cases[] = {
      {"a bad cel",
       {"--depfile", "out/m.d", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n$CEL=bad.tga\n",
       kLoading + ErrorLine("Read beyond end of file"),
       "plenkart: m.mrg:4: bad.tga: the file holds 5 bytes, fewer than a TGA "
       "header's 18\n"},
      {"a missing folder",
       {"--depfile", "none/m.d", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding + ErrorLine("Invalid filename"),
       "plenkart: m.mrg: none/m.d: No such file or directory\n"},
      {"named like the image",
       {"--depfile", "out/m.TGA", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine("Dependency file out/m.TGA is an output !"),
       "plenkart: m.mrg: out/m.TGA: the dependency file would replace an "
       "output: name another file\n"},
      {"named like the include file, another way",
       {"--depfile", "./out//m.INC", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine("Dependency file ./out//m.INC is an output !"),
       "plenkart: m.mrg: ./out//m.INC: the dependency file would replace an "
       "output: name another file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir.Path("out"));
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("bad.tga", "short");
    dir.Write("m.mrg", c.merge_file);
    for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
      dir.Write(name, std::string("earlier ") + name);
    }
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, kBanner + c.error);
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
    for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
      EXPECT_EQ(dir.Read(name), std::string("earlier ") + name);
    }
  }
  TempDir dir;
  std::filesystem::create_directories(dir.Path("out"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
  for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
    dir.Write(name, "earlier");
  }
  const ChildResult r = RunTool({"--depfile", "out/m.d", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
  EXPECT_EQ(dir.Read("out/m.d"),
            "out/m.TGA out/m.INC: \\\n m.mrg \\\n c.tga\n\nm.mrg:\n\nc.tga:\n");
  EXPECT_NE(dir.Read("out/m.TGA"), "earlier");
  EXPECT_NE(dir.Read("out/m.INC"), "earlier");
}

// A dependency file in a directory that may not be written fails the run
// like an output there would, and leaves the earlier three files.
TEST(DependencyFile, ADirectoryThatMayNotBeWrittenFailsTheRun) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("out"));
  std::filesystem::create_directories(dir.Path("deps"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
  for (const char* name : {"deps/m.d", "out/m.TGA", "out/m.INC"}) {
    dir.Write(name, "earlier");
    chmod(dir.Path(name).c_str(), 0666);
  }
  chmod(dir.Path("out").c_str(), 0777);
  chmod(dir.Path("deps").c_str(), 0555);
  const ChildResult r =
      RunTool({"--depfile", "deps/m.d", "m.mrg"}, dir.path(), true);
  chmod(dir.Path("deps").c_str(), 0777);
  EXPECT_EQ(r.out,
            kBanner + kLoading + kBuilding + ErrorLine("File access denied"));
  EXPECT_EQ(r.err, "plenkart: m.mrg: deps/m.d: Permission denied\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.ListNames("out") + " " + dir.ListNames("deps"),
            "m.INC m.TGA m.d");
  for (const char* name : {"deps/m.d", "out/m.TGA", "out/m.INC"}) {
    EXPECT_EQ(dir.Read(name), "earlier");
  }
}

// --strict fails, before anything is written, on what would give an include
// file Pascal refuses or be passed over without a word; without it the same
// merge files complete as ever.
TEST(Strict, TurnsTheTrapsIntoFailures) {
  const struct {
    const char* name;
    const char* merge_file;
    std::string error;
    std::string diagnostic;
  } cases[] = {
      {"a blank in a strip name", "; walk\n$STRIP = Walk Left\n$CEL = c.tga\n",
       "Strip name \"Walk Left\" is not a Pascal identifier !  Line 2",
       "plenkart: m.mrg:2: strip name \"Walk Left\" gives the constant WALK "
       "LEFT_LEFT, which Pascal refuses: use letters, digits and \"_\", not "
       "a digit first\n"},
      {"a hyphen", "$STRIP = walk-left\n",
       "Strip name \"walk-left\" is not a Pascal identifier !  Line 1",
       "plenkart: m.mrg:1: strip name \"walk-left\" gives the constant "
       "WALK-LEFT_LEFT, which Pascal refuses: use letters, digits and \"_\", "
       "not a digit first\n"},
      {"a digit first", "$STRIP = 1up\n",
       "Strip name \"1up\" is not a Pascal identifier !  Line 1",
       "plenkart: m.mrg:1: strip name \"1up\" gives the constant 1UP_LEFT, "
       "which Pascal refuses: use letters, digits and \"_\", not a digit "
       "first\n"},
      {"two strips, one constant",
       "$STRIP = Walk\n$CEL = c.tga\n$STRIP = walk\n",
       "Constant WALK_LEFT declared twice (first by line 1) !  Line 3",
       "plenkart: m.mrg:3: strip \"walk\" gives the constants WALK_LEFT, _TOP, "
       "_WIDTH and _HEIGHT, which line 1 gave already\n"},
      {"a strip and a cel, one constant",
       "$STRIP = A_CEL_0\n$STRIP = a\n$CEL = c.tga\n",
       "Constant A_CEL_0_LEFT declared twice (first by line 1) !  Line 3",
       "plenkart: m.mrg:3: this cel gives the constants A_CEL_0_LEFT, _TOP, "
       "_WIDTH and _HEIGHT, which line 1 gave already\n"},
      {"no strip", "; nothing yet\n", "Merge file without a $STRIP token !",
       "plenkart: m.mrg: no $STRIP line: the include file would declare "
       "nothing\n"},
      {"an indented line", "$STRIP = s\n  $CEL = c.tga\n",
       "Blanks before the $ of a token !  Line 2",
       "plenkart: m.mrg:2: blanks before \"$\": without --strict the line is "
       "ignored\n"},
      {"an indented line, tab", "$STRIP = s\n\t$CEL = c.tga\n",
       "Blanks before the $ of a token !  Line 2",
       "plenkart: m.mrg:2: blanks before \"$\": without --strict the line is "
       "ignored\n"},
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
  }
  // What passes: identifiers of any case, "_", digits after the first.
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg",
            "  ; an indented comment\n$STRIP = _walk2\n$CEL = c.tga\n"
            "$CEL = c.tga\n$STRIP = Walk_Left\n$CEL = c.tga\n");
  const ChildResult r = RunTool({"--strict", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
  EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
