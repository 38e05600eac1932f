// The commit of the three files (the dependency file, the image and the
// include file) on the real process: ended or failing at each of its steps,
// and refused by the system before any file moves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOutputs = {"out/m.d", "out/m.TGA", "out/m.INC"};
const std::vector<std::string> kArguments = {"--depfile", "out/m.d", "m.mrg"};

void Prepare(const TempDir& dir) {
  fs::create_directories(dir.Path("out"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
  for (const std::string& name : kOutputs) dir.Write(name, "earlier");
}

// Which of the three outputs are new, in commit order: "d" for the
// dependency file, "i" for the image, "n" for the include file.
std::string NewOnes(const TempDir& dir) {
  std::string which;
  const char* letters = "din";
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    if (dir.Exists(kOutputs[i]) && dir.Read(kOutputs[i]) != "earlier") {
      which += letters[i];
    }
  }
  return which;
}

// Killed before any step of its commit, a run leaves the earlier files, or
// the first of the new ones in commit order (the dependency file, the image,
// the include file last), never an include file newer than its image; the
// next run completes and leaves no file of the tool's own.
TEST(Commit, AnEndAtAnyStepLeavesWhatTheNextRunRepairs) {
  if (ToolIsWrapped()) GTEST_SKIP() << "a wrapper would take the kill";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
    std::vector<std::string> seen;
    bool completed = false;
    for (int step = 1; !completed && step < 30; ++step) {
      SCOPED_TRACE("killed before step " + std::to_string(step));
      TempDir dir;
      Prepare(dir);
      ChildOptions options;
      options.working_directory = dir.path();
      const ChildResult killed = RunChild(
          SeamedToolCommand(kArguments,
                            {.named_temporaries = named, .kill_step = step}),
          options);
      completed = killed.signal == 0;
      const std::string state = NewOnes(dir);
      EXPECT_TRUE(state == "" || state == "d" || state == "di" ||
                  state == "din")
          << state;
      if (completed) {
        EXPECT_EQ(state, "din");
      }
      if (seen.empty() || seen.back() != state) seen.push_back(state);
      const ChildResult next = RunTool(kArguments, dir.path());
      EXPECT_EQ(next.exit_status, 0) << next.out;
      EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
      EXPECT_EQ(NewOnes(dir), "din");
    }
    EXPECT_TRUE(completed);
    // Every state of the commit was met on the way.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "d", "di", "din"}));
  }
}

// A step that fails takes every file already placed back: the run fails
// with the step's message, and the three earlier files stay.
TEST(Commit, AStepThatFailsLeavesTheEarlierFiles) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
    int failures = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE("failing step " + std::to_string(step));
      TempDir dir;
      Prepare(dir);
      ChildOptions options;
      options.working_directory = dir.path();
      const ChildResult r = RunChild(
          SeamedToolCommand(kArguments,
                            {.named_temporaries = named, .fail_step = step}),
          options);
      EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
      if (r.exit_status == 0) {
        EXPECT_EQ(NewOnes(dir), "din");
        break;
      }
      ++failures;
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, kBanner + kLoading + kBuilding + SavingLine("out/m") +
                           ErrorLine("I/O error 5"));
      // The dependency file's steps are named by the option.
      EXPECT_TRUE(IsOneDiagnosticLine(r.err, "m.mrg") ||
                  r.err.rfind("plenkart: --depfile out/m.d: ", 0) == 0)
          << r.err;
      EXPECT_EQ(NewOnes(dir), "");
      ASSERT_LT(step, 30);
    }
    // Three files put in place, each named first where it had no name.
    EXPECT_EQ(failures, named ? 3 : 6);
  }
}

// In a folder with the sticky bit (shared folders, some CI caches), a file
// of another user may not be replaced: found before the first file moves,
// the run fails and no output changes. The tool runs as an unprivileged
// user; the include file belongs to root.
TEST(Commit, ASharedFolderWhereAnOutputIsAnotherUsersChangesNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to own a file of another";
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "names traded" : "a file system that cannot");
    TempDir dir;
    Prepare(dir);
    ASSERT_EQ(chmod(dir.Path("out").c_str(), 01777), 0);
    for (const std::string& name : kOutputs) {
      chmod(dir.Path(name).c_str(), 0666);  // writable by all, root's own
    }
    ASSERT_EQ(chown(dir.Path("out/m.TGA").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.Path("out/m.d").c_str(), 65534, 65534), 0);
    ChildOptions options;
    options.working_directory = dir.path();
    options.unprivileged = true;
    const ChildResult r = RunChild(
        SeamedToolCommand(kArguments, {.no_exchange = !exchange}), options);
    EXPECT_EQ(r.out, kBanner + kLoading + kBuilding + SavingLine("out/m") +
                         ErrorLine("File access denied"));
    EXPECT_EQ(r.err, "plenkart: m.mrg:1: out/m.INC: Operation not permitted\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
    EXPECT_EQ(NewOnes(dir), "");
  }
}

}  // namespace
