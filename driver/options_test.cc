// The options, the dependency file and --strict, run on the real binary.

#include "driver/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/composition.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// The usage text, then every option with what it does, in lines of CR LF
// that a console 80 columns wide shows whole.
TEST(Options, HelpListsEveryOption) {
  TempDir dir;
  const ChildResult r = RunTool({"--help"}, dir.path());
  const std::string head = kBanner + kUsage + "\r\nOptions:\r\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  std::vector<std::string> lines;
  for (std::size_t at = head.size(); at < r.out.size();) {
    const std::size_t end = r.out.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 2;
  }
  std::size_t next = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    if (line.rfind("  -", 0) == 0) {
      ASSERT_LT(next, OptionTable().size()) << line;
      const OptionRow& row = OptionTable()[next];
      const std::string label = !row.shown.empty() ? row.shown
                                : row.value.empty()
                                    ? row.name
                                    : row.name + " " + row.value;
      EXPECT_EQ(line.substr(2, label.size() + 1), label + " ");
      ++next;
    } else {
      EXPECT_EQ(line.substr(0, 20), std::string(20, ' ')) << line;
    }
  }
  EXPECT_EQ(next, OptionTable().size());
  EXPECT_EQ(r.exit_status, 0);
}

// What a wrong command line writes on standard error, after the usage text.
std::string Problem(const std::string& problem) {
  return "plenkart: " + problem + " (plenkart --help lists the options)\n";
}

// Options stand anywhere, before a "--"; merge files count up to the first
// empty argument (an empty variable in a script), and every option after
// it still counts.
TEST(Options, AsConsoleToolsHaveThem) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  dir.Write("--x.mrg", "$STRIP=s\n$CEL=c.tga\n");
  dir.Write("-h.mrg", "$STRIP=s\n$CEL=c.tga\n");
  const std::string usage = kBanner + kUsage;
  const std::string done = SuccessLines(dir.path() + "/m");
  const std::string help = RunTool({"--help"}, dir.path()).out;
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int exit_status;
    const char* written = "";  // files the run makes, besides the outputs
  } cases[] = {
      {{"--version"}, kBanner, "", 0},
      {{"-h"}, help, "", 0},
      {{"m.mrg", "--help"}, help, "", 0},
      {{}, usage, Problem("one merge file is needed, and 0 are given"), 2},
      {{"m.mrg", "m.mrg"},
       usage,
       Problem("one merge file is needed, and 2 are given"),
       2},
      {{"--bogus", "m.mrg"}, usage, Problem("unknown option --bogus"), 2},
      {{"--x.mrg"}, usage, Problem("unknown option --x.mrg"), 2},
      {{"-x", "m.mrg"}, usage, Problem("unknown option -x"), 2},
      {{"-json", "m.json", "m.mrg"},
       usage,
       Problem("unknown option -json (it is written --json)"),
       2},
      {{"-stirct", "m.mrg"}, usage, Problem("unknown option -stirct"), 2},
      {{"--png", "--json", "m.mrg"},
       usage,
       Problem("one merge file is needed, and 0 are given (--json took m.mrg "
               "as its value)"),
       2},
      {{"--depfile"}, usage, Problem("--depfile needs a file name"), 2},
      {{"--depfile=m.d", "m.mrg", "--depfile"},
       usage,
       Problem("--depfile needs a file name"),
       2},
      {{"--depfile=", "m.mrg"},
       usage,
       Problem("--depfile needs a file name"),
       2},
      {{"--depfile", "", "m.mrg"},
       usage,
       Problem("--depfile needs a file name"),
       2},
      {{"--output-dir", "", "m.mrg"},
       usage,
       Problem("--output-dir needs a directory"),
       2},
      {{"m.mrg", "--json"}, usage, Problem("--json needs a file name"), 2},
      {{"--padding", "65", "m.mrg"},
       usage,
       Problem("--padding takes a number of pixels from 0 to 64, not \"65\""),
       2},
      {{"--padding=-1", "m.mrg"},
       usage,
       Problem("--padding takes a number of pixels from 0 to 64, not \"-1\""),
       2},
      {{"--extrude", "x", "m.mrg"},
       usage,
       Problem("--extrude takes a number of pixels from 0 to 64, not \"x\""),
       2},
      {{"--padding", "2", "--extrude", "3", "m.mrg"},
       usage,
       Problem("--extrude 3 reaches past --padding 2: the edges are repeated "
               "into the gap between cels"),
       2},
      {{"--strict"},
       usage,
       Problem("one merge file is needed, and 0 are given"),
       2},
      {{"--", "--x.mrg"}, SuccessLines(dir.path() + "/--x"), "", 0},
      {{"--", "-h.mrg"}, SuccessLines(dir.path() + "/-h"), "", 0},
      {{"m.mrg", "--strict"}, done, "", 0},
      {{"--depfile", "m.d", "m.mrg"}, done, "", 0, "m.d"},
      // An empty argument ends the count of merge files, not the options.
      {{"m.mrg", "", "--depfile", "m.d", "--strict"}, done, "", 0, "m.d"},
      {{"m.mrg", "", "other.mrg", "--depfile=m.d"}, done, "", 0, "m.d"},
      {{"m.mrg", "", "--bogus"}, usage, Problem("unknown option --bogus"), 2},
      {{"", "m.mrg"},
       usage,
       Problem("one merge file is needed, and 0 are given"),
       2},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.arguments) line += "[" + a + "]";
    SCOPED_TRACE(line);
    std::filesystem::remove(dir.Path("m.d"));
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(dir.Exists("m.d"), std::string(c.written) == "m.d");
  }
}

// --output-dir puts the outputs in DIR whatever $OUTPUTDIR says, makes DIR
// with its parents when missing, and the saving line and the dependency
// file's targets follow it; a run that fails before writing makes nothing.
TEST(Options, OutputDirPutsTheOutputsWhereTheBuildWantsThem) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* stem;  // of the outputs, as the saving line shows it
  } cases[] = {
      {"a folder and its parents made",
       {"--output-dir", "build/gfx", "m.mrg"},
       "build/gfx/m"},
      {"a trailing slash", {"--output-dir=build/gfx/", "m.mrg"}, "build/gfx/m"},
      {"a folder that exists", {"m.mrg", "--output-dir", "."}, "./m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", "$OUTPUTDIR = gfx\n$STRIP=s\n$CEL=c.tga\n");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--depfile", "m.d"});
    const ChildResult r = RunTool(arguments, dir.path());
    EXPECT_EQ(r.out, SuccessLines(c.stem));
    EXPECT_EQ(r.exit_status, 0);
    const std::string stem = c.stem;
    EXPECT_EQ(dir.Read(stem.substr(0, stem.size() - 1) + "m.TGA"),
              MergedHeader(2, 2) + PatternPixels(2, 2, 1));
    EXPECT_EQ(dir.Read("m.d"), stem + ".TGA " + stem +
                                   ".INC: \\\n m.mrg \\\n c.tga\n\nm.mrg:\n\n"
                                   "c.tga:\n");
    EXPECT_FALSE(dir.Exists("gfx"));
  }
  // Nothing is made for a run that fails before it writes, and a run
  // refused once the folders are made takes them back, those it made alone.
  const std::vector<std::vector<std::string>> refused = {
      {"--output-dir", "build/gfx", "m.mrg"},
      {"--output-dir", "build/50%", "--depfile", "m.d", "m.mrg"},
      {"--output-dir", "keep/gfx", "--json", "keep/gfx/m.INC", "m.mrg"},
      {"--output-dir", "build/gfx", "--json", "nodir/m.json", "m.mrg"},
      {"--output-dir", "build/gfx", "--depfile", "build/x/m.d", "m.mrg"},
  };
  for (const auto& arguments : refused) {
    TempDir dir;
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", arguments.size() == 3 ? "$STRIP=s\n$CEL=missing.tga\n"
                                             : "$STRIP=s\n$CEL=c.tga\n");
    std::string line;
    for (const std::string& a : arguments) line += a + " ";
    SCOPED_TRACE(line);
    std::filesystem::create_directory(dir.Path("keep"));
    const ChildResult r = RunTool(arguments, dir.path());
    EXPECT_EQ(r.exit_status, 1) << arguments[1];
    EXPECT_EQ(dir.ListNames(), "c.tga keep m.mrg") << arguments[1];
    EXPECT_EQ(dir.ListNames("keep"), "") << arguments[1];
  }
  // Every name is known good before a folder is made: the atlas's missing
  // folder is named, not the output folder that cannot be made.
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  dir.Write("file", "");
  const ChildResult r = RunTool(
      {"--png", "--output-dir", "file/gfx", "--json", "nodir/m.json", "m.mrg"},
      dir.path());
  EXPECT_EQ(r.err,
            "plenkart: --json nodir/m.json: No such file or directory\n");
  EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
