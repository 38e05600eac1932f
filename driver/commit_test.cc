// The commit of the three files (the dependency file, the image and the
// include file) on the real process: ended or failing at each of its steps,
// and refused by the system before any file moves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/composition.h"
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
// with the step's message, and the three earlier files stay, also where
// the file system cannot trade names.
TEST(Commit, AStepThatFailsLeavesTheEarlierFiles) {
  for (const auto& [named, exchange] :
       {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
    SCOPED_TRACE(
        std::string(named ? "named temporaries" : "unnamed temporaries") +
        (exchange ? "" : ", names never traded"));
    int failures = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE("failing step " + std::to_string(step));
      TempDir dir;
      Prepare(dir);
      ChildOptions options;
      options.working_directory = dir.path();
      const ChildResult r =
          RunChild(SeamedToolCommand(kArguments, {.named_temporaries = named,
                                                  .no_exchange = !exchange,
                                                  .fail_step = step}),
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
      // The steps take the three files in commit order, once each with
      // named temporaries, twice without (named, then placed): the
      // dependency file's are told against the option, the outputs'
      // against the $OUTPUTDIR line.
      const char* const sources[] = {
          "plenkart: --depfile out/m.d: Input/output error\n",
          "plenkart: m.mrg:1: out/m.TGA: Input/output error\n",
          "plenkart: m.mrg:1: out/m.INC: Input/output error\n"};
      EXPECT_EQ(r.err, sources[(step - 1) % 3]);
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

// `command` as PID 1 of a PID namespace of its own, as a container's entry
// point runs; none where this host cannot make one.
std::optional<std::vector<std::string>> InOwnPidNamespace(
    std::vector<std::string> command) {
  const std::vector<std::string> unshare = {"/usr/bin/unshare", "--pid",
                                            "--fork", "--kill-child"};
  std::vector<std::string> probe = unshare;
  probe.push_back("/bin/true");
  if (!RunningAsRoot() || ToolIsWrapped() || RunChild(probe).exit_status != 0) {
    return std::nullopt;
  }
  command.insert(command.begin(), unshare.begin(), unshare.end());
  return command;
}

void WaitForFile(const TempDir& dir, const std::string& name) {
  for (int i = 0; i < 500 && !dir.Exists(name); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Two runs write two sheets into one folder at once, the first on the host,
// the second as PID 1 of a PID namespace of its own (a container), where
// the first's PID names nothing: the second, its sweep for leftovers made
// while the first, its temporaries all made, waits to begin its commit,
// takes none of the first's files, which a live run holds; both complete,
// each with its own outputs, and nothing of theirs is left.
TEST(Commit, ARunInAnotherPidNamespaceLeavesAHeldRunsFilesAlone) {
  const std::vector<std::string> first_command =
      SeamedToolCommand({"--depfile", "out/a.d", "a.mrg"},
                        {.named_temporaries = true, .slow_step = 0});
  const auto second_command = InOwnPidNamespace(SeamedToolCommand(
      {"--depfile", "out/b.d", "b.mrg"}, {.named_temporaries = true}));
  if (!second_command) GTEST_SKIP() << "no PID namespace can be made here";
  TempDir dir;
  fs::create_directories(dir.Path("out"));
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("b.tga", PatternTGA(3, 1, 2).Bytes());
  dir.Write("a.mrg", "$OUTPUTDIR=out\n$STRIP=a\n$CEL=a.tga\n");
  dir.Write("b.mrg", "$OUTPUTDIR=out\n$STRIP=b\n$CEL=b.tga\n");
  ChildOptions options;
  options.working_directory = dir.path();
  RunningChild first(first_command, options);
  WaitForFile(dir, ".seam-slow");
  ASSERT_TRUE(dir.Exists(".seam-slow"));
  const std::string during = dir.ListNames("out");
  EXPECT_NE(during.find(".plenkart-"), std::string::npos) << during;
  const ChildResult second = RunChild(*second_command, options);
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  const ChildResult done = first.Wait();
  EXPECT_EQ(done.exit_status, 0) << done.out << done.err;
  EXPECT_EQ(dir.ListNames("out"), "a.INC a.TGA a.d b.INC b.TGA b.d");
  EXPECT_EQ(dir.Read("out/a.TGA"), MergedHeader(2, 2) + PatternPixels(2, 2, 1));
  EXPECT_EQ(dir.Read("out/b.TGA"), MergedHeader(3, 1) + PatternPixels(3, 1, 2));
}

// Two runs of other inputs write the same three outputs at once, the first
// held between the renames of its commit: the second takes its turn after
// it, and the three files are then all the second's, never some of each.
TEST(Commit, TwoCommitsAtOnceTakeTurns) {
  TempDir dir;
  fs::create_directories(dir.Path("out"));
  for (const char* side : {"x", "y"}) {
    fs::create_directories(dir.Path(side));
    dir.Write(std::string(side) + "/c.tga",
              PatternTGA(side[0] == 'x' ? 2 : 3, 2, side[0]).Bytes());
    dir.Write(std::string(side) + "/m.mrg",
              "$OUTPUTDIR=../out\n$STRIP=s\n$CEL=c.tga\n");
  }
  const std::vector<std::string> arguments = {"--depfile", "../out/m.d",
                                              "m.mrg"};
  const auto outputs = [&] {
    return dir.Read("out/m.d") + dir.Read("out/m.TGA") + dir.Read("out/m.INC");
  };
  ASSERT_EQ(RunTool(arguments, dir.Path("y")).exit_status, 0);
  const std::string second_alone = outputs();
  ChildOptions options;
  options.working_directory = dir.Path("x");
  RunningChild first(SeamedToolCommand(arguments, {.slow_step = 3}), options);
  WaitForFile(dir, "x/.seam-slow");
  ASSERT_TRUE(dir.Exists("x/.seam-slow"));
  const ChildResult second = RunTool(arguments, dir.Path("y"));
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  EXPECT_EQ(first.Wait().exit_status, 0);
  EXPECT_EQ(outputs(), second_alone);
  EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
}

// A run that is PID 1 of its namespace, killed in its commit from outside
// (PID 1 takes no kill from within), leaves named temporaries of PID 1, a
// PID that always runs in some namespace: the next run, for which no live
// run holds them, removes them.
TEST(Commit, WhatAKilledPidOneLeftGoesWithTheNextRun) {
  const auto held = InOwnPidNamespace(SeamedToolCommand(
      kArguments, {.named_temporaries = true, .slow_step = 2}));
  if (!held) GTEST_SKIP() << "no PID namespace can be made here";
  TempDir dir;
  Prepare(dir);
  ChildOptions options;
  options.working_directory = dir.path();
  {
    // unshare's child goes when unshare does (--kill-child).
    RunningChild run(*held, options);
    WaitForFile(dir, ".seam-slow");
    ASSERT_TRUE(dir.Exists(".seam-slow"));
    kill(run.pid(), SIGKILL);
    run.Wait();
  }
  const std::string left = dir.ListNames("out");
  EXPECT_NE(left.find(".plenkart-1-"), std::string::npos) << left;
  const ChildResult next = RunTool(kArguments, dir.path());
  EXPECT_EQ(next.exit_status, 0) << next.out << next.err;
  EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
}

// fs.protected_symlinks set for the time of a test, and put back.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    std::FILE* f = std::fopen(kPath, "r+");
    if (f == nullptr) return;
    earlier_ = std::fgetc(f);
    set_ = std::fseek(f, 0, SEEK_SET) == 0 && std::fputc('1', f) == '1';
    std::fclose(f);
  }
  ~ProtectedSymlinks() {
    if (!set_) return;
    if (std::FILE* f = std::fopen(kPath, "w")) {
      std::fputc(earlier_, f);
      std::fclose(f);
    }
  }
  bool set() const { return set_; }

 private:
  static constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";
  int earlier_ = '0';
  bool set_ = false;
};

// Another user plants a link in a shared folder (sticky, open to all) where
// the victim's run will write: with fs.protected_symlinks on, as Debian
// has it, the system lets no one follow a link there that is neither his
// own nor the folder owner's, and the tool follows it no more than the
// system would: "File access denied", the file the link names untouched,
// nothing left in the folder. A link of the user's own is written through.
TEST(Commit, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for users of its own";
  const ProtectedSymlinks protection;
  if (!protection.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set";
  for (const char* output : {"pub/m.TGA", "pub/m.d"}) {
    for (const uid_t planter : {uid_t{1}, uid_t{65534}}) {  // daemon, nobody
      SCOPED_TRACE(std::string(output) +
                   (planter == 1 ? ", another's link" : ", the user's own"));
      TempDir dir;
      dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
      dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
      std::filesystem::create_directories(dir.Path("pub"));
      std::filesystem::create_directories(dir.Path("victim"));
      ASSERT_EQ(chmod(dir.Path("pub").c_str(), 01777), 0);
      dir.Write("victim/notes.txt", "notes");
      ASSERT_EQ(chown(dir.Path("victim").c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(dir.Path("victim/notes.txt").c_str(), 65534, 65534), 0);
      std::filesystem::create_symlink(dir.Path("victim/notes.txt"),
                                      dir.Path(output));
      ASSERT_EQ(lchown(dir.Path(output).c_str(), planter, planter), 0);
      ChildOptions options;
      options.working_directory = dir.path();
      options.unprivileged = true;
      const ChildResult r = RunChild(
          ToolCommand({"--output-dir", "pub", "--depfile", "pub/m.d", "m.mrg"}),
          options);
      if (planter == 1) {
        // The dependency file is made as the image is laid out, the image
        // as it is saved.
        const bool image = std::string(output) == "pub/m.TGA";
        EXPECT_EQ(r.out, kBanner + kLoading + kBuilding +
                             (image ? SavingLine("pub/m") : std::string()) +
                             ErrorLine("File access denied"));
        EXPECT_EQ(dir.Read("victim/notes.txt"), "notes");
        EXPECT_EQ(dir.ListNames("pub"),
                  std::filesystem::path(output).filename().string());
      } else {
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(dir.Read("victim/notes.txt"), "notes");
      }
    }
  }
}

// The same planting user, racing the run: a link to the victim's file put
// in the shared folder and taken away again, over and over, under the name
// of each output in turn, while the victim's runs write there (each round
// meeting the names new). Whatever a name holds when the tool looks, the
// victim's file never changes.
TEST(Commit, ALinkPlantedAndRemovedDuringTheRunIsNeverWrittenThrough) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for users of its own";
  const ProtectedSymlinks protection;
  if (!protection.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set";
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  std::filesystem::create_directories(dir.Path("pub"));
  std::filesystem::create_directories(dir.Path("victim"));
  ASSERT_EQ(chmod(dir.Path("pub").c_str(), 01777), 0);
  dir.Write("victim/notes.txt", "notes");
  ASSERT_EQ(chown(dir.Path("victim").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(dir.Path("victim/notes.txt").c_str(), 65534, 65534), 0);
  const std::string victim = dir.Path("victim/notes.txt");
  int rounds = 0;
  for (const char* output :
       {"pub/m.INC", "pub/m.PNG", "pub/m.d", "pub/m.json"}) {
    SCOPED_TRACE(output);
    const std::string link = dir.Path(output);
    const pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
      if (setgid(1) != 0 || setuid(1) != 0) _exit(1);  // daemon
      for (;;) {
        symlink(victim.c_str(), link.c_str());
        unlink(link.c_str());
      }
    }
    ChildOptions options;
    options.working_directory = dir.path();
    options.unprivileged = true;
    // Fewer where the tool is many times slower, and no more than a time
    // budget allows: the planter takes a whole processor, and on a machine
    // of two the runs share the other with everything else.
    const int most = kSanitized || ToolIsWrapped() ? 100 : 500;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < most && std::chrono::steady_clock::now() < end;
         ++round, ++rounds) {
      RunChild(ToolCommand({"--png", "--output-dir", "pub", "--depfile",
                            "pub/m.d", "--json", "pub/m.json", "m.mrg"}),
               options);
      if (dir.Read("victim/notes.txt") != "notes") {
        ADD_FAILURE() << "written through at round " << round;
        break;
      }
      // The next round meets the name new, as the planter wants it.
      for (const char* made :
           {"pub/m.INC", "pub/m.PNG", "pub/m.d", "pub/m.json"}) {
        unlink(dir.Path(made).c_str());
      }
    }
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);
    unlink(link.c_str());
  }
  EXPECT_GE(rounds, kSanitized || ToolIsWrapped() ? 20 : 100);
}

}  // namespace
