// What builds ask of the tool beside the merge: an include file left alone
// when its bytes are the same (--keep-unchanged), and the cels listed
// before any is made (--list-cels), and the files a run would write
// (--list-outputs).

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

namespace fs = std::filesystem;

struct FileState {
  ino_t inode;
  struct timespec modified;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

bool SameFileAndTime(const FileState& a, const FileState& b) {
  return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// An include file whose bytes would be the same stays the file it was, its
// time and all, while the image is new; one whose rectangles change, or
// that is missing, is written. Without the option both are new files at
// every run.
TEST(KeepUnchanged, LeavesAnIncludeFileOfTheSameBytesAlone) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=a.tga\n");
  const std::vector<std::string> keep = {"--keep-unchanged", "m.mrg"};
  ChildResult r = RunTool({"m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::string include = dir.Read("m.INC");

  // New pixels, the same rectangles.
  dir.Write("a.tga", PatternTGA(2, 2, 7).Bytes());
  const FileState before = StateOf(dir.Path("m.INC"));
  const FileState image_before = StateOf(dir.Path("m.TGA"));
  r = RunTool(keep, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_TRUE(SameFileAndTime(StateOf(dir.Path("m.INC")), before));
  EXPECT_FALSE(SameFileAndTime(StateOf(dir.Path("m.TGA")), image_before));
  EXPECT_EQ(dir.Read("m.TGA").substr(18), PatternTGA(2, 2, 7).pixels);
  EXPECT_EQ(dir.ListNames(), "a.tga m.INC m.TGA m.mrg");

  // Without the option, the same bytes make a new file all the same.
  r = RunTool({"m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_FALSE(SameFileAndTime(StateOf(dir.Path("m.INC")), before));
  EXPECT_EQ(dir.Read("m.INC"), include);

  // Another size: new rectangles, a new include file.
  dir.Write("a.tga", PatternTGA(3, 2, 7).Bytes());
  const FileState old = StateOf(dir.Path("m.INC"));
  r = RunTool(keep, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_FALSE(SameFileAndTime(StateOf(dir.Path("m.INC")), old));
  EXPECT_NE(dir.Read("m.INC"), include);
  EXPECT_NE(dir.Read("m.INC").find("S_CEL_0_WIDTH  = 3;"), std::string::npos);

  // A file of the same length and other bytes is replaced, and so is one
  // that only begins with the new bytes.
  const std::string wider = dir.Read("m.INC");
  std::string same_length = wider;
  same_length[same_length.size() - 4] ^= 1;
  for (const std::string& earlier : {same_length, wider + "{ more }\r\n"}) {
    dir.Write("m.INC", earlier);
    r = RunTool(keep, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(dir.Read("m.INC"), wider);
  }

  fs::remove(dir.Path("m.INC"));
  r = RunTool(keep, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_TRUE(dir.Exists("m.INC"));
}

// Through a link, the file it names is what is compared and left alone.
TEST(KeepUnchanged, ComparesTheFileALinkNames) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=a.tga\n");
  ASSERT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
  fs::rename(dir.Path("m.INC"), dir.Path("kept.INC"));
  fs::create_symlink("kept.INC", dir.Path("m.INC"));
  const FileState before = StateOf(dir.Path("kept.INC"));
  const ChildResult r = RunTool({"--keep-unchanged", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.Path("m.INC")));
  EXPECT_TRUE(SameFileAndTime(StateOf(dir.Path("kept.INC")), before));
}

// The cels' names, each once in merge-file order, as the dependency file
// names them, and nothing else on standard output: no cel is opened (one
// missing and one that is a folder are listed all the same), no folder made
// and no output written.
TEST(ListCels, PrintsTheNamesAloneOpeningNone) {
  TempDir dir;
  fs::create_directories(dir.Path("b.tga"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg",
            "$OUTPUTDIR = out\n$STRIP = s\n$CEL = art dir/a$#%.tga\n"
            "$CEL = b.tga\n$CEL = art dir/a$#%.tga\n$STRIP = empty\n"
            "$STRIP = t\n$CEL = c.tga\n");
  const ChildResult r =
      RunTool({"--list-cels", "--output-dir", "gfx", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "art dir/a$#%.tga\nb.tga\nc.tga\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.ListNames(), "b.tga c.tga m.mrg");

  // An absolute dependency file's names are absolute.
  const ChildResult listed =
      RunTool({"--list-cels", "--output-dir", "out", "--depfile",
               dir.Path("out/m.d"), "m.mrg"},
              dir.path());
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_NE(dir.Read("out/m.d").find(" " + dir.path() + "/b.tga"),
            std::string::npos);
}

// With --strict the listing looks each cel up, as a build's configure step
// wants: every one that names no file, or whose name another host reads as
// another file, is said on a line of its own with its line and what was
// meant, and the listing fails, printing no name. With --depfile, for cels
// the build makes, a cel not there yet is no problem.
TEST(ListCels, StrictSaysEveryCelThatIsNotThere) {
  TempDir dir;
  dir.Write("coin.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg",
            "$STRIP=s\n$CEL=coin.tga\n$CEL=Coin.tga\n$CEL=nope.tga\n"
            "$CEL=art\\coin.tga\n");
  ChildResult r = RunTool({"--list-cels", "--strict", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "plenkart: m.mrg:3: Coin.tga: No such file or directory (coin.tga "
            "exists: names are case-sensitive)\n"
            "plenkart: m.mrg:4: nope.tga: No such file or directory\n"
            "plenkart: m.mrg:5: art\\coin.tga: Windows takes \"\\\" for a "
            "folder separator and other hosts for a part of a name, so that "
            "this name reads another file on one of them: write \"/\", which "
            "all take\n");
  EXPECT_EQ(r.exit_status, 1);
  // Without it, the names alone.
  dir.Write("m.mrg", "$STRIP=s\n$CEL=coin.tga\n$CEL=Coin.tga\n$CEL=nope.tga\n");
  r = RunTool({"--list-cels", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, "coin.tga\nCoin.tga\nnope.tga\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  dir.Write("n.mrg", "$STRIP=s\n$CEL=coin.tga\n$CEL=made.tga\n");
  r = RunTool({"--list-cels", "--strict", "--depfile", "n.d", "n.mrg"},
              dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir.ListNames(), "coin.tga m.mrg n.d n.mrg");
}

// --list-outputs names every file a run would write, in a fixed order
// (sheet, include file, then what options add), loading no cel and
// writing nothing: a build declares its outputs from it.
TEST(ListOutputs, NamesWhatTheRunWouldWrite) {
  TempDir dir;
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=nope.tga\n");
  const std::string header = dir.Path("h.h");
  const struct {
    std::vector<std::string> options;
    std::string listed;
  } cases[] = {
      {{}, "out/m.TGA\nout/m.INC\n"},
      {{"--png", "--output-dir", "gfx"}, "gfx/m.PNG\ngfx/m.INC\n"},
      {{"--depfile", "d.d", "--c-header", header, "--json-array", "a.json",
        "--json", "j.json", "--base-name", "x"},
       "out/x.TGA\nout/x.INC\nj.json\na.json\n" + header + "\nd.d\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--list-outputs"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("m.mrg");
    const ChildResult r = RunTool(arguments, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.listed);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(dir.ListNames(), "m.mrg");
}

// --base-name names the outputs; without it, --strict warns of another
// merge file beside this one whose outputs would take the same names.
TEST(BaseName, NamesTheOutputsAndStrictSaysWhereTwoMergeFilesMeet) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("hero.mrg", "$STRIP=s\n$CEL=c.tga\n");
  dir.Write("hero.v2.mrg", "$STRIP=t\n$CEL=c.tga\n$CEL=c.tga\n");
  ChildResult r = RunTool({"--strict", "hero.v2.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.err,
            "plenkart: hero.v2.mrg: warning: hero.mrg beside it names its "
            "outputs hero.* too, so that each run replaces the other's: give "
            "either --base-name\n");
  r = RunTool(
      {"--strict", "--base-name", "hero2", "--depfile", "d.d", "hero.v2.mrg"},
      dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/hero2"));
  EXPECT_EQ(dir.ListNames(),
            "c.tga d.d hero.INC hero.TGA hero.mrg hero.v2.mrg hero2.INC "
            "hero2.TGA");
  const std::string rule = dir.Read("d.d");
  EXPECT_EQ(rule.substr(0, rule.find(':')), "hero2.TGA hero2.INC");
}

// A name a build would misread is refused at its line, on standard error
// alone, and nothing is written: what make and ninja misread as the
// dependency file does, and what CMake cannot carry in a listing.
TEST(ListCels, RefusesANameABuildWouldMisread) {
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"a;b.tga", "make reads \";\" in a rule as the start of its recipe"},
      {"a*.tga", "make reads \"*\" as a wildcard, and ninja ends a name there"},
      {"a\\b.tga", "CMake takes a \"\\\" in a name for a folder separator"},
      {"a:b.tga",
       "CMake's Makefiles generator writes a \":\" in a name where make "
       "reads it as the end of the rule's targets"},
      {"a]b.tga",
       "CMake does not split a list of names between a \"[\" and a \"]\""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("m.mrg", std::string("$STRIP=s\n$CEL=ok.tga\n$CEL=") + c.name +
                           "\n$CEL=ok.tga\n");
    const ChildResult r = RunTool({"--list-cels", "m.mrg"}, dir.path());
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, std::string("plenkart: m.mrg:3: ") + c.name + ": " +
                         c.why + ": rename it\n");
    EXPECT_EQ(dir.ListNames(), "m.mrg");
  }
}

// With --depfile the listing writes the dependency file alone, the bytes the
// whole run then writes, the output folder made for it; a ":" is escaped
// there for make and ninja, which read it. So a build knows the cels before
// the first run.
TEST(ListCels, WithADependencyFileWritesWhatTheRunWill) {
  {
    TempDir dir;
    dir.Write("a:b.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("c d.tga", PatternTGA(1, 3, 2).Bytes());
    dir.Write("m.mrg", "$STRIP=s\n$CEL=a:b.tga\n$CEL=c d.tga\n");
    std::vector<std::string> arguments = {
        "--output-dir", "gfx",        "--depfile", "gfx/m.d",
        "--json",       "gfx/m.json", "--png",     "m.mrg"};
    std::vector<std::string> listing = arguments;
    listing.insert(listing.begin(), "--list-cels");
    ChildResult r = RunTool(listing, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.ListNames("gfx"), "m.d");
    const std::string listed = dir.Read("gfx/m.d");
    EXPECT_EQ(listed.substr(0, listed.find(':')),
              "gfx/m.PNG gfx/m.INC gfx/m.json");
    EXPECT_NE(listed.find(" a\\:b.tga \\\n c\\ d.tga\n"), std::string::npos)
        << listed;
    r = RunTool(arguments, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(dir.Read("gfx/m.d"), listed);
  }
}

}  // namespace
