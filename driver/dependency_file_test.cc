// The dependency file on the real binary, and read back by make and ninja.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/fifo_reader.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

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
  // The targets as the outputs were named, for the build's own rule; what
  // they are made from absolute.
  EXPECT_EQ(dir.Read("m.d"), "out/m.TGA out/m.INC: \\\n "  //
                                 + d + "/m.mrg \\\n " + d + "/a.tga \\\n " + d +
                                 "/art\\ dir/\\#1$$.tga\n\n" + d +
                                 "/m.mrg:\n\n" + d + "/a.tga:\n\n" + d +
                                 "/art\\ dir/\\#1$$.tga:\n");

  // Without $OUTPUTDIR the outputs are in the current directory, and named
  // as the build names them there; an output folder named absolute stays
  // absolute, whatever folder it is in.
  dir.Write("n.mrg", "$STRIP = s\n$CEL = a.tga\n");
  r = RunTool({"--depfile", "n.d", "n.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("n.d"),
            "n.TGA n.INC: \\\n n.mrg \\\n a.tga\n\nn.mrg:\n\na.tga:\n");
  r = RunTool({"--output-dir", d + "/out", "--depfile", "n.d", "n.mrg"},
              dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::string n_d = dir.Read("n.d");
  EXPECT_EQ(n_d.substr(0, n_d.find(':')), d + "/out/n.TGA " + d + "/out/n.INC");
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
       "plenkart: --depfile none/m.d: No such file or directory\n"},
      {"named like the image",
       {"--depfile", "out/m.TGA", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine("Dependency file out/m.TGA is the image out/m.TGA !"),
       "plenkart: --depfile out/m.TGA: the dependency file would replace the "
       "image: name another file\n"},
      {"named like the include file, another way",
       {"--depfile", "./out//m.INC", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine(
               "Dependency file ./out//m.INC is the include file out/m.INC !"),
       "plenkart: --depfile ./out//m.INC: the dependency file would replace "
       "the include file: name another file\n"},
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
  EXPECT_EQ(r.err, "plenkart: --depfile deps/m.d: Permission denied\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.ListNames("out") + " " + dir.ListNames("deps"),
            "m.INC m.TGA m.d");
  for (const char* name : {"deps/m.d", "out/m.TGA", "out/m.INC"}) {
    EXPECT_EQ(dir.Read(name), "earlier");
  }
}

namespace fs = std::filesystem;

// A dependency file never takes the place of a file the run reads, nor of
// an output, however its name is written: refused before anything is
// written, naming both, and nothing changes.
TEST(DependencyFile, NeverReplacesWhatIsNotTheToolsOwn) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    std::string diagnostic;
  } cases[] = {
      {"a cel (a slip of the tab key)",
       {"--depfile", "coin.tga", "m.mrg"},
       kLoading + ErrorLine("Dependency file coin.tga is the cel coin.tga !  "
                            "Line 3"),
       "plenkart: m.mrg:3: coin.tga: the dependency file --depfile coin.tga "
       "would replace this cel: name another file\n"},
      {"a cel through a link",
       {"--depfile", "link.d", "m.mrg"},
       kLoading + ErrorLine("Dependency file link.d is the cel coin.tga !  "
                            "Line 3"),
       "plenkart: m.mrg:3: coin.tga: the dependency file --depfile link.d "
       "would replace this cel: name another file\n"},
      {"the merge file",
       {"--depfile", "m.mrg", "m.mrg"},
       kLoading + ErrorLine("Dependency file m.mrg is the merge file !"),
       "plenkart: --depfile m.mrg: the dependency file would replace the "
       "merge file m.mrg: name another file\n"},
      {"the merge file by another name",
       {"--depfile", "art/../m.mrg", "m.mrg"},
       kLoading + ErrorLine("Dependency file art/../m.mrg is the merge file !"),
       "plenkart: --depfile art/../m.mrg: the dependency file would replace "
       "the merge file m.mrg: name another file\n"},
      {"the image through a link to its folder",
       {"--depfile", "same/m.TGA", "m.mrg"},
       kLoading + kBuilding +
           ErrorLine("Dependency file same/m.TGA is the image out/m.TGA !"),
       "plenkart: --depfile same/m.TGA: the dependency file would replace the "
       "image: name another file\n"},
      {"the include file, not made yet, through a link",
       {"--depfile", "dangling.d", "m.mrg"},
       kLoading + kBuilding +
           ErrorLine(
               "Dependency file dangling.d is the include file out/m.INC !"),
       "plenkart: --depfile dangling.d: the dependency file would replace the "
       "include file: name another file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.Path("out"));
    fs::create_directories(dir.Path("art"));
    fs::create_directory_symlink("out", dir.Path("same"));
    dir.Write("coin.tga", PatternTGA(2, 2, 1).Bytes());
    fs::create_symlink("coin.tga", dir.Path("link.d"));
    fs::create_symlink("out/m.INC", dir.Path("dangling.d"));
    const std::string merge_file =
        "$OUTPUTDIR=out\n$STRIP=s\n$CEL=coin.tga\n$CEL=coin.tga\n";
    dir.Write("m.mrg", merge_file);
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, kBanner + c.error);
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
    // The listing that writes the dependency file alone refuses it alike.
    std::vector<std::string> listing = c.arguments;
    listing.insert(listing.begin(), "--list-cels");
    const ChildResult listed = RunTool(listing, dir.path());
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, c.diagnostic);
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_EQ(dir.ListNames(), "art coin.tga dangling.d link.d m.mrg out same");
    EXPECT_EQ(dir.ListNames("out"), "");
    EXPECT_EQ(dir.Read("coin.tga"), PatternTGA(2, 2, 1).Bytes());
    EXPECT_EQ(dir.Read("m.mrg"), merge_file);
  }
  // The name of an output in another folder is another file, known by its
  // folder while neither exists.
  TempDir dir;
  fs::create_directories(dir.Path("out"));
  fs::create_directories(dir.Path("deps"));
  dir.Write("coin.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=coin.tga\n");
  const ChildResult r =
      RunTool({"--depfile", "deps/m.TGA", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.ListNames("deps"), "m.TGA");
}

// A dependency file that exists and is no regular file is written into
// once the outputs are in place, never replaced: a FIFO, standard output on
// a pipe, a device (a null device of the test's own, made where the tests
// run as root); a link is written through and stays.
TEST(DependencyFile, DevicesFifosAndPipesAreWrittenThrough) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  const std::string rule =
      "m.TGA m.INC: \\\n m.mrg \\\n c.tga\n\nm.mrg:\n\nc.tga:\n";
  const std::string done = SuccessLines(dir.path() + "/m");
  const std::string saving = done.substr(0, done.rfind("Completed."));

  ASSERT_EQ(mkfifo(dir.Path("fifo.d").c_str(), 0666), 0);
  FifoReader reader(dir.Path("fifo.d"));
  ChildResult r = RunTool({"--depfile", "fifo.d", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, done);
  EXPECT_EQ(reader.Finish(), rule);

  // An absolute name: the names of what the outputs are made from are
  // absolute too. The link is the test's own, as /dev/stdout is: a fault that
  // replaced the link must never replace the system's.
  const std::string d = dir.path();
  fs::create_directory(dir.Path("dev"));
  fs::create_symlink("/proc/self/fd/1", dir.Path("dev/stdout"));
  r = RunTool({"--depfile", d + "/dev/stdout", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, saving + "m.TGA m.INC: \\\n " + d + "/m.mrg \\\n " + d +
                       "/c.tga\n\n" + d + "/m.mrg:\n\n" + d +
                       "/c.tga:\nCompleted.\r\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.Path("dev/stdout")));
  fs::remove_all(dir.Path("dev"));

  if (mknod(dir.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    r = RunTool({"--depfile", "null", "m.mrg"}, dir.path());
    EXPECT_EQ(r.out, done);
    struct stat st;
    ASSERT_EQ(stat(dir.Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    fs::remove(dir.Path("null"));
  }

  // A device that takes no bytes (a full device of the test's own, as
  // /dev/full is, so that a fault never reaches the system's): the run fails
  // and says so, though the regular outputs before it are in place.
  if (mknod(dir.Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    r = RunTool({"--depfile", "full", "m.mrg"}, dir.path());
    EXPECT_EQ(r.out, saving + ErrorLine("Disk full"));
    EXPECT_EQ(r.err, "plenkart: --depfile full: No space left on device\n");
    EXPECT_EQ(r.exit_status, 1);
    struct stat st;
    ASSERT_EQ(stat(dir.Path("full").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    fs::remove(dir.Path("full"));
  }

  fs::create_directory(dir.Path("real"));
  fs::create_symlink("real/m.d", dir.Path("link.d"));
  r = RunTool({"--depfile", "link.d", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, done);
  EXPECT_TRUE(fs::is_symlink(dir.Path("link.d")));
  EXPECT_EQ(dir.Read("real/m.d"), rule);
  EXPECT_EQ(dir.ListNames(), "c.tga fifo.d link.d m.INC m.TGA m.mrg real");
  struct stat st;
  ASSERT_EQ(stat(dir.Path("fifo.d").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs `command` in `dir` with no standard input; its exit status.
int RunIn(const TempDir& dir, const std::vector<std::string>& command) {
  ChildOptions options;
  options.working_directory = dir.path();
  return RunChild(command, options).exit_status;
}

// Moves the modification time of `name` in `dir` a minute ahead.
void TouchLater(const TempDir& dir, const std::string& name) {
  const auto later =
      fs::last_write_time(dir.Path(name)) + std::chrono::minutes(1);
  fs::last_write_time(dir.Path(name), later);
}

constexpr char kMake[] = "/usr/bin/make";
constexpr char kNinja[] = "/usr/bin/ninja";
constexpr char kNoNinja[] =
    "no ninja here: make alone judged the dependency file (Debian: apt-get "
    "install ninja-build)";

// GNU make judges the dependency file wherever the tests run; ninja too
// where it is installed.
bool NinjaHere() {
  return fs::is_regular_file(kNinja) && access(kNinja, X_OK) == 0;
}

// What GNU make reads from the dependency file in `dir`: the prerequisites
// of m.TGA, as its $^ gives them.
std::string MakeReads(const TempDir& dir) {
  // A recipe line of its own: make -q takes one that expands to nothing
  // for up to date.
  dir.Write("Makefile",
            "m.TGA m.INC &:\n\t$(file >seen,$^)\n\t@true\n-include m.d\n");
  std::filesystem::remove(dir.Path("seen"));
  if (RunIn(dir, {kMake, "-B", "-s", "m.TGA"}) != 0) return "<make failed>";
  std::string seen = dir.Read("seen");
  if (!seen.empty() && seen.back() == '\n') seen.pop_back();
  return seen;
}

// What ninja records from the dependency file the tool writes when it runs
// the tool itself, as `ninja -t deps` lists it.
std::string NinjaReads(const TempDir& dir) {
  dir.Write("build.ninja",
            "rule sheet\n  command = " + ToolCommand({}).back() +
                " --depfile m.d m.mrg\n  depfile = m.d\n"
                "  deps = gcc\nbuild m.TGA m.INC: sheet m.mrg\n");
  if (RunIn(dir, {kNinja, "-d", "keepdepfile"}) != 0) return "<ninja failed>";
  ChildOptions options;
  options.working_directory = dir.path();
  const ChildResult deps = RunChild({kNinja, "-t", "deps", "m.TGA"}, options);
  std::string seen;
  for (std::size_t at = deps.out.find("\n    "); at != std::string::npos;
       at = deps.out.find("\n    ", at + 1)) {
    const std::size_t end = deps.out.find('\n', at + 5);
    if (!seen.empty()) seen += ' ';
    seen.append(deps.out, at + 5, end - at - 5);
  }
  return seen;
}

// Every name either comes back from make and ninja as exactly that name,
// with make rebuilding when the file changes and going on when it is gone,
// or is refused before anything is written, the diagnostic naming the cel,
// its line and why.
TEST(DependencyFile, MakeAndNinjaReadEveryNameBack) {
  ASSERT_TRUE(fs::exists(kMake)) << "GNU make judges the dependency file";
  const struct {
    std::string name;
    const char* why = nullptr;    // refused: what make or ninja would do
    const char* decoy = nullptr;  // another file, that a misreading finds
  } cases[] = {
      {"my cel.tga"},
      {"#1.tga"},
      {"$cel.tga"},
      {"100%.tga"},
      {"a:b.tga"},
      {"a]b.tga"},
      {"x\\y.tga"},
      {"hero[1.tga"},  // a "[" alone is no wildcard
      {"a\\ b.tga"},
      {"lib(a).tga"},
      {"h\xE9ros.tga"},  // Latin-1: no UTF-8
      {"h\xC3\xA9ros.tga"},
      {"art dir/a,b!c@d+e{f}.tga"},
      {"tab\tcel.tga",
       "the control character \\x09 cannot be written so that make and ninja "
       "read it back"},
      {"a;b.tga", "make reads \";\" in a rule as the start of its recipe"},
      {"a=b.tga", "make reads a rule holding \"=\" as a variable's value"},
      {"hero[1].tga",
       "make reads [...] as a wildcard, and ninja cannot take it escaped",
       "hero1.tga"},
      {"a*.tga", "make reads \"*\" as a wildcard, and ninja ends a name there",
       "ab.tga"},
      {"a?.tga", "make reads \"?\" as a wildcard, and ninja ends a name there",
       "ab.tga"},
      {"it's.tga", "ninja ends a name at \"'\""},
      {"lib(a)", "make reads NAME(MEMBER) as a member of an archive", "a"},
      {"~a.tga", "make reads a \"~\" at the start of a name as a home folder"},
      {"x\\",
       "a \"\\\" at the end of a name joins the next line for make and "
       "ninja"},
      {"a\\:b.tga", "make and ninja read a \"\\\" before \":\" differently"},
      {"a\\#b.tga", "make and ninja read a \"\\\" before \"#\" differently"},
      {"a\\$b.tga", "make and ninja read a \"\\\" before \"$\" differently"},
      {"a\\%b.tga", "make and ninja read a \"\\\" before \"%\" differently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.name.find('/') != std::string::npos) {
      fs::create_directories(dir.Path(c.name.substr(0, c.name.rfind('/'))));
    }
    dir.Write(c.name, PatternTGA(2, 2, 1).Bytes());
    if (c.decoy != nullptr) dir.Write(c.decoy, PatternTGA(1, 1, 2).Bytes());
    dir.Write("m.mrg", "$STRIP=s\n$CEL=" + c.name + "\n");
    const ChildResult r = RunTool({"--depfile", "m.d", "m.mrg"}, dir.path());
    if (c.why != nullptr) {
      std::string shown = c.name;  // control characters escaped
      if (shown.find('\t') != std::string::npos)
        shown.replace(shown.find('\t'), 1, "\\t");
      EXPECT_EQ(r.out,
                kBanner + kLoading +
                    ErrorLine(c.name + " cannot be named in a dependency file "
                                       "!  Line 2"));
      EXPECT_EQ(r.err, "plenkart: m.mrg:2: " + shown + ": " + c.why +
                           ": rename it, or leave out --depfile\n");
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_FALSE(dir.Exists("m.d") || dir.Exists("m.TGA") ||
                   dir.Exists("m.INC"));
      continue;
    }
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(MakeReads(dir), "m.mrg " + c.name);
    EXPECT_EQ(RunIn(dir, {kMake, "-q", "m.TGA"}), 0) << "nothing changed";
    TouchLater(dir, c.name);
    EXPECT_EQ(RunIn(dir, {kMake, "-q", "m.TGA"}), 1) << "the cel changed";
    if (NinjaHere()) {
      EXPECT_EQ(NinjaReads(dir), "m.mrg " + c.name);
    }
    fs::remove(dir.Path(c.name));
    EXPECT_EQ(RunIn(dir, {kMake, "-s", "m.TGA"}), 0) << "the cel is gone";
  }
  if (!NinjaHere()) GTEST_SKIP() << kNoNinja;
}

// Every printable ASCII character, at the start of a name, inside it and at
// its end: each name is refused before anything is written, or make and
// ninja both read it back as itself, all of them in one dependency file
// (where a name could run on into the next). Names that --list-cels gives
// CMake are read back by its Ninja generator too.
TEST(DependencyFile, EveryCharacterIsReadBackOrRefused) {
  ASSERT_TRUE(fs::exists(kMake)) << "GNU make judges the dependency file";
  std::vector<std::string> written;
  std::vector<std::string> listed;
  for (int c = 0x20; c < 0x7F; ++c) {
    if (c == '/') continue;
    const std::string ch(1, static_cast<char>(c));
    for (const std::string& name :
         {ch + "x.tga", "a" + ch + "b.tga", "ab.tga" + ch}) {
      SCOPED_TRACE(name);
      TempDir dir;
      dir.Write(name, PatternTGA(1, 1, 1).Bytes());
      dir.Write("m.mrg", "$STRIP=s\n$CEL=" + name + "\n");
      const ChildResult r = RunTool({"--depfile", "m.d", "m.mrg"}, dir.path());
      if (r.exit_status != 0) {
        // Trimmed from the merge file's line, the name is another: a
        // blank at either end is not part of it.
        if (c == ' ') continue;
        EXPECT_TRUE(r.err.find("make") != std::string::npos ||
                    r.err.find("ninja") != std::string::npos)
            << "refused without a build tool's reason: " << r.err;
        EXPECT_FALSE(dir.Exists("m.d") || dir.Exists("m.TGA")) << r.err;
        continue;
      }
      written.push_back(name);
      if (RunTool({"--list-cels", "m.mrg"}, dir.path()).exit_status == 0) {
        listed.push_back(name);
      }
    }
  }
  // Those written, all in one merge file.
  TempDir dir;
  std::string merge = "$STRIP=s\n";
  std::string expected = "m.mrg";
  for (const std::string& name : written) {
    dir.Write(name, PatternTGA(1, 1, 1).Bytes());
    merge += "$CEL=" + name + "\n";
    expected += " " + name;
  }
  dir.Write("m.mrg", merge);
  ASSERT_EQ(RunTool({"--depfile", "m.d", "m.mrg"}, dir.path()).exit_status, 0);
  EXPECT_EQ(MakeReads(dir), expected);
  EXPECT_GT(written.size(), 200u);
  if (!NinjaHere()) GTEST_SKIP() << kNoNinja;
  EXPECT_EQ(NinjaReads(dir), expected);

  // CMake with Ninja, given the listed ones as the README's recipe gives
  // them: every one an input of the sheet's command, as ninja reads it.
  if (!fs::exists("/usr/bin/cmake")) return;
  TempDir project;
  fs::create_directories(project.Path("src"));
  std::string cels;
  for (const std::string& name : listed) {
    project.Write("src/" + name, PatternTGA(1, 1, 1).Bytes());
    cels += "$CEL=" + name + "\n";
  }
  project.Write("src/m.mrg", "$STRIP=s\n" + cels);
  project.Write(
      "src/CMakeLists.txt",
      "cmake_minimum_required(VERSION 3.21)\nproject(p NONE)\n"
      "execute_process(COMMAND \"" +
          ToolCommand({}).back() +
          "\" --list-cels m.mrg WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} "
          "OUTPUT_VARIABLE cels OUTPUT_STRIP_TRAILING_WHITESPACE "
          "COMMAND_ERROR_IS_FATAL ANY)\n"
          "string(REPLACE \"\\n\" \";\" cels \"${cels}\")\n"
          "add_custom_command(OUTPUT out COMMAND true DEPENDS ${cels})\n"
          "add_custom_target(t ALL DEPENDS out)\n");
  ChildOptions options;
  options.working_directory = project.path();
  ASSERT_EQ(RunChild({"/usr/bin/cmake", "-S", "src", "-B", "b", "-G", "Ninja"},
                     options)
                .exit_status,
            0);
  options.working_directory = project.Path("b");
  const ChildResult query = RunChild({kNinja, "-t", "query", "out"}, options);
  for (const std::string& name : listed) {
    EXPECT_NE(query.out.find("    " + project.Path("src/" + name) + "\n"),
              std::string::npos)
        << name << " is not an input of the command as CMake wrote it";
  }
}

// A merge file whose name holds a newline: refused, standard output keeps
// the name's bytes, and the diagnostic stays one line.
TEST(DependencyFile, AMergeFileNameWithANewlineIsRefusedOnOneLine) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m\nplenkart: x.mrg", "$STRIP=s\n$CEL=c.tga\n");
  const ChildResult r =
      RunTool({"--depfile", "m.d", "m\nplenkart: x.mrg"}, dir.path());
  EXPECT_EQ(r.out, kBanner + kLoading +
                       ErrorLine("m\nplenkart: x.mrg cannot be named in a "
                                 "dependency file !"));
  EXPECT_EQ(r.err,
            "plenkart: m\\nplenkart: x.mrg: the control character \\x0a "
            "cannot be written so that make and ninja read it back: rename "
            "it, or leave out --depfile\n");
  EXPECT_EQ(dir.ListNames(), "c.tga m\nplenkart: x.mrg");
}

// A ".." after a link is the parent of the folder the link leads to, while
// ninja (and CMake) shorten it as text: the dependency file names that
// folder, relative to the current one or, for an absolute dependency file,
// absolute, and make and ninja both watch the file the tool read, not the
// decoy the text names. The targets stay as the build's rule names them.
TEST(DependencyFile, BuildToolsWatchTheFileTheToolRead) {
  ASSERT_TRUE(fs::exists(kMake)) << "GNU make judges the dependency file";
  for (const bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "an absolute dependency file" : "a relative one");
    TempDir top;
    fs::create_directories(top.Path("lib/art"));
    fs::create_directories(top.Path("proj"));
    fs::create_directory_symlink("../lib/art", top.Path("proj/art"));
    top.Write("lib/hero.tga", PatternTGA(2, 2, 1).Bytes());
    top.Write("proj/hero.tga", "the name taken apart as text");
    top.Write("proj/m.mrg", "$STRIP=s\n$CEL=art/../hero.tga\n");
    const std::string proj = top.Path("proj");
    const std::string depfile = absolute ? proj + "/m.d" : "m.d";
    const ChildResult r = RunTool({"--depfile", depfile, "m.mrg"}, proj);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string mrg = absolute ? proj + "/m.mrg" : "m.mrg";
    const std::string cel =
        absolute ? top.Path("lib/hero.tga") : "../lib/hero.tga";
    EXPECT_EQ(top.Read("proj/m.d"), "m.TGA m.INC: \\\n " + mrg + " \\\n " +
                                        cel + "\n\n" + mrg + ":\n\n" + cel +
                                        ":\n");
    top.Write("proj/Makefile", "m.TGA m.INC &:\n\ttouch $@\n-include m.d\n");
    top.Write("proj/build.ninja",
              "rule sheet\n  command = " + ToolCommand({}).back() +
                  " --depfile " + depfile +
                  " m.mrg\n  depfile = m.d\n  deps = gcc\n"
                  "build m.TGA m.INC: sheet m.mrg\n");
    ChildOptions options;
    options.working_directory = proj;
    const bool ninja = NinjaHere();
    if (ninja) {
      ASSERT_EQ(RunChild({kNinja, "-d", "keepdepfile"}, options).exit_status,
                0);
    }
    // The inputs older than the outputs, the decoy newer.
    const auto now = fs::file_time_type::clock::now();
    for (const char* name : {"lib/hero.tga", "proj/m.mrg"}) {
      fs::last_write_time(top.Path(name), now - std::chrono::minutes(2));
    }
    for (const char* name : {"proj/m.TGA", "proj/m.INC"}) {
      fs::last_write_time(top.Path(name), now - std::chrono::minutes(1));
    }
    fs::last_write_time(top.Path("proj/hero.tga"), now);
    const auto ninja_has_work = [&] {
      return RunChild({kNinja, "-n"}, options).out.find("no work to do") ==
             std::string::npos;
    };
    EXPECT_EQ(RunChild({kMake, "-q", "m.TGA"}, options).exit_status, 0)
        << "make watches a file the tool did not read";
    EXPECT_FALSE(ninja && ninja_has_work())
        << "ninja watches a file the tool did not read";
    fs::last_write_time(top.Path("lib/hero.tga"), now);
    EXPECT_EQ(RunChild({kMake, "-q", "m.TGA"}, options).exit_status, 1)
        << "make misses the change of the file the tool read";
    EXPECT_TRUE(!ninja || ninja_has_work())
        << "ninja misses the change of the file the tool read";
  }
  if (!NinjaHere()) GTEST_SKIP() << kNoNinja;
}

}  // namespace
