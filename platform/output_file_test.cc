#include "platform/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/failure.h"
#include "platform/full_disk_seam.h"
#include "test_support/fifo_reader.h"
#include "test_support/scoped_switches.h"
#include "test_support/temp_dir.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

mode_t PermissionsOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(OutputFile, CommitReplacesTheTarget) {
  TempDir dir;
  dir.Write("out.bin", "old contents, longer than the new");
  {
    OutputFile file(dir.Path("out.bin"));
    file.Write("new", 3);
    OutputFile::CommitTogether({&file});
  }
  EXPECT_EQ(dir.Read("out.bin"), "new");
  EXPECT_EQ(dir.ListNames(), "out.bin");
}

TEST(OutputFile, WithoutCommitTheTargetStaysAndNoTemporaryRemains) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    TempDir dir;
    dir.Write("out.bin", "old");
    {
      OutputFile file(dir.Path("out.bin"));
      file.Write("half", 4);
    }
    EXPECT_EQ(dir.Read("out.bin"), "old");
    EXPECT_EQ(dir.ListNames(), "out.bin");
    { OutputFile file(dir.Path("new.bin")); }
    EXPECT_EQ(dir.ListNames(), "out.bin");
  }
}

TEST(OutputFile, NewFileGetsTheUmaskAndReplacedFileKeepsItsBits) {
  TempDir dir;
  const mode_t old_mask = umask(022);
  {
    OutputFile file(dir.Path("new.bin"));
    OutputFile::CommitTogether({&file});
  }
  EXPECT_EQ(PermissionsOf(dir.Path("new.bin")), 0644u);
  dir.Write("kept.bin", "x");
  chmod(dir.Path("kept.bin").c_str(), 0640);
  {
    OutputFile file(dir.Path("kept.bin"));
    OutputFile::CommitTogether({&file});
  }
  EXPECT_EQ(PermissionsOf(dir.Path("kept.bin")), 0640u);
  umask(old_mask);
}

TEST(OutputFile, RefusedTargets) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("a-directory"));
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.Path("a-directory"), "File access denied"},
      {dir.Path("missing-dir/out.bin"), "Invalid filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_THAT([&] { OutputFile file(c.path); },
                ThrowsMessage<Failure>(StrEq(c.message)));
  }
  EXPECT_EQ(dir.ListNames(), "a-directory");
}

TEST(OutputFile, AFullDiskFailsAndLeavesTheTargetAsItWas) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    TempDir dir;
    dir.Write("out.bin", "old");
    SimulateFullDiskAfter(5);
    EXPECT_THAT(
        [&] {
          OutputFile file(dir.Path("out.bin"));
          file.Write("1234", 4);
          file.Write("5678", 4);
        },
        ThrowsMessage<Failure>(StrEq("Disk full")));
    SimulateFullDiskAfter(std::nullopt);
    EXPECT_EQ(dir.Read("out.bin"), "old");
    EXPECT_EQ(dir.ListNames(), "out.bin");
  }
}

// Until the commit, the directory holds nothing new where the file system
// gives files without a name (every file system the tests run on), and a
// registered temporary otherwise.
TEST(OutputFile, BeforeTheCommitTheTemporaryHasANameOnlyInTheFallback) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    TempDir dir;
    dir.Write("out.bin", "old");
    {
      OutputFile file(dir.Path("out.bin"));
      file.Write("new", 3);
      const std::string listing = dir.ListNames();
      if (unnamed) {
        EXPECT_EQ(listing, "out.bin");
      } else {
        EXPECT_THAT(listing, ::testing::MatchesRegex(
                                 R"(\.plenkart-[0-9]+-[0-9]+\.tmp out\.bin)"));
      }
      OutputFile::CommitTogether({&file});
    }
    EXPECT_EQ(dir.Read("out.bin"), "new");
    EXPECT_EQ(dir.ListNames(), "out.bin");
  }
}

// A failure putting one file of a set in place leaves every target of the
// set as it was when it comes first, and takes every temporary away.
TEST(OutputFile, CommitTogetherPutsEveryFileInPlaceOrNone) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    TempDir dir;
    dir.Write("a.bin", "old a");
    dir.Write("b.bin", "old b");
    {
      OutputFile a(dir.Path("a.bin"));
      OutputFile b(dir.Path("b.bin"));
      a.Write("new a", 5);
      b.Write("new b", 5);
      EXPECT_EQ(dir.Read("a.bin"), "old a");
      OutputFile::CommitTogether({&a, &b});
    }
    EXPECT_EQ(dir.Read("a.bin"), "new a");
    EXPECT_EQ(dir.Read("b.bin"), "new b");
    {
      OutputFile a(dir.Path("a.bin"));
      OutputFile b(dir.Path("b.bin"));
      a.Write("newer a", 7);
      // A directory where the first target was: its rename fails.
      std::filesystem::remove(dir.Path("a.bin"));
      std::filesystem::create_directory(dir.Path("a.bin"));
      dir.Write("a.bin/x", "");
      EXPECT_THROW(OutputFile::CommitTogether({&a, &b}), Failure);
    }
    EXPECT_EQ(dir.Read("b.bin"), "new b");
    EXPECT_EQ(dir.ListNames(), "a.bin b.bin");
    EXPECT_EQ(dir.ListNames("a.bin"), "x");
  }
}

int fail_at_step = 0;
int FailAtStep(int step) { return step == fail_at_step ? EIO : 0; }

// Whichever step of a commit fails, the files already placed are taken
// back: the targets are all new or all as they were, and nothing else is
// left in the directory.
TEST(OutputFile, AStepThatFailsTakesBackEveryFilePlacedBeforeIt) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    SetCommitStepHook(FailAtStep);
    bool completed = false;
    int failed = 0;
    for (fail_at_step = 1; !completed && fail_at_step < 20; ++fail_at_step) {
      SCOPED_TRACE("failing step " + std::to_string(fail_at_step));
      TempDir dir;
      dir.Write("a.bin", "old a");
      dir.Write("b.bin", "old b");
      try {
        OutputFile a(dir.Path("a.bin"));
        OutputFile b(dir.Path("b.bin"));
        OutputFile c(dir.Path("c.bin"));
        a.Write("new a", 5);
        b.Write("new b", 5);
        c.Write("new c", 5);
        // The new file first: a later failure must remove it again.
        OutputFile::CommitTogether({&c, &a, &b});
        completed = true;
      } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "I/O error 5");
        ++failed;
      }
      if (completed) {
        EXPECT_EQ(dir.ListNames(), "a.bin b.bin c.bin");
        EXPECT_EQ(dir.Read("a.bin") + dir.Read("b.bin") + dir.Read("c.bin"),
                  "new anew bnew c");
      } else {
        EXPECT_EQ(dir.ListNames(), "a.bin b.bin");
        EXPECT_EQ(dir.Read("a.bin") + dir.Read("b.bin"), "old aold b");
      }
    }
    SetCommitStepHook(nullptr);
    EXPECT_TRUE(completed);
    // Each file is put in place in a step of its own, and named in one
    // before where it had no name.
    EXPECT_EQ(failed, unnamed ? 6 : 3);
  }
}

// A target that is no regular file is never replaced: a FIFO and a device
// stay what they are and take the bytes once the commit has put the other
// files in place. The device is a null device of the test's own (made where
// the tests run as root), never the system's: a fault here would replace it.
TEST(OutputFile, TargetsThatAreNoRegularFileAreWrittenThrough) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  const bool device =
      mknod(dir.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  dir.Write("a.bin", "old a");
  FifoReader reader(dir.Path("fifo"));
  {
    OutputFile a(dir.Path("a.bin"));
    OutputFile fifo(dir.Path("fifo"));
    std::unique_ptr<OutputFile> null;
    if (device) null = std::make_unique<OutputFile>(dir.Path("null"));
    a.Write("new a", 5);
    fifo.Write("through", 7);
    if (null) null->Write("nothing", 7);
    OutputFile::CommitTogether({&fifo, &a, null.get()});
  }
  EXPECT_EQ(reader.Finish(), "through");
  EXPECT_EQ(dir.Read("a.bin"), "new a");
  struct stat st;
  ASSERT_EQ(stat(dir.Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (device) {
    ASSERT_EQ(stat(dir.Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(dir.ListNames(), device ? "a.bin fifo null" : "a.bin fifo");
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& fd :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The replaced targets are held across the renames, and let go of after:
// the commit leaves no descriptor behind.
TEST(OutputFile, ReplacedTargetsAreLetGoOfAfterTheCommit) {
  TempDir dir;
  dir.Write("a.bin", std::string(100000, 'a'));
  dir.Write("b.bin", "b");
  const std::size_t before = OpenDescriptors();
  {
    OutputFile a(dir.Path("a.bin"));
    OutputFile b(dir.Path("b.bin"));
    a.Write("new a", 5);
    b.Write("new b", 5);
    OutputFile::CommitTogether({&a, &b});
    EXPECT_EQ(OpenDescriptors(), before);
  }
  EXPECT_EQ(dir.Read("a.bin"), "new a");
  EXPECT_EQ(dir.Read("b.bin"), "new b");
  EXPECT_EQ(dir.ListNames(), "a.bin b.bin");
}

// What a killed run left in the middle of its commit (a temporary with a
// name, or an earlier output under a temporary's name) goes with the next
// run that writes there; a name of a running process stays.
// A file of the tool's own that no live run holds a lock on is a leftover,
// whatever process made it: one of an ended process, and one named after a
// process that runs (PID 1, as a container's entry point is) but holds
// nothing, go; one a live run holds stays, and so does a name not the tool's
// and a link named like one of its own, which it never made.
TEST(OutputFile, LeftoversNoLiveRunHoldsGoWithTheNextRun) {
  TempDir dir;
  const pid_t ended = [] {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string dead = ".plenkart-" + std::to_string(ended) + "-0.tmp";
  const std::string unheld = ".plenkart-1-0.tmp";
  const std::string held = ".plenkart-" + std::to_string(getpid()) + "-99.tmp";
  dir.Write(dead, "left");
  dir.Write(unheld, "left by PID 1 of a container");
  dir.Write(held, "a live run's");
  dir.Write(".plenkart-x-0.tmp", "not ours");
  dir.Write("linked", "a user's");
  std::filesystem::create_symlink("linked", dir.Path(".plenkart-0-7.tmp"));
  const int lock = open(dir.Path(held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  {
    OutputFile a(dir.Path("a.bin"));
    OutputFile::CommitTogether({&a});
  }
  close(lock);
  EXPECT_EQ(dir.ListNames(),
            ".plenkart-0-7.tmp " + held + " .plenkart-x-0.tmp a.bin linked");
  EXPECT_EQ(dir.Read("linked"), "a user's");
}

TEST(OutputFile, ANameWithANulByteIsRefused) {
  TempDir dir;
  EXPECT_THAT([&] { OutputFile file(dir.Path(std::string("out\0.bin", 8))); },
              ThrowsMessage<Failure>(StrEq("Invalid filename")));
  EXPECT_EQ(dir.ListNames(), "");
}

}  // namespace
