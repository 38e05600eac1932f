#include "platform/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/full_disk_seam.h"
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
    file.Commit();
  }
  EXPECT_EQ(dir.Read("out.bin"), "new");
  EXPECT_EQ(dir.ListNames(), "out.bin");
}

TEST(OutputFile, WithoutCommitTheTargetStaysAndNoTemporaryRemains) {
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

TEST(OutputFile, NewFileGetsTheUmaskAndReplacedFileKeepsItsBits) {
  TempDir dir;
  const mode_t old_mask = umask(022);
  {
    OutputFile file(dir.Path("new.bin"));
    file.Commit();
  }
  EXPECT_EQ(PermissionsOf(dir.Path("new.bin")), 0644u);
  dir.Write("kept.bin", "x");
  chmod(dir.Path("kept.bin").c_str(), 0640);
  {
    OutputFile file(dir.Path("kept.bin"));
    file.Commit();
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

TEST(OutputFile, ANameWithANulByteIsRefused) {
  TempDir dir;
  EXPECT_THAT([&] { OutputFile file(dir.Path(std::string("out\0.bin", 8))); },
              ThrowsMessage<Failure>(StrEq("Invalid filename")));
  EXPECT_EQ(dir.ListNames(), "");
}

}  // namespace
