#include "platform/input_file_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/failure.h"
#include "test_support/descriptor_limit.h"
#include "test_support/temp_dir.h"

namespace {

// Reads the first byte of `name` through the cache.
char FirstByte(InputFileCache& cache, const TempDir& dir,
               const std::string& name) {
  char byte = 0;
  cache.Open(dir.Path(name))
      .ReadRowsAt(0, 1, 1, reinterpret_cast<std::uint8_t*>(&byte), 1);
  return byte;
}

TEST(InputFileCache, KeepsTheMostRecentFilesOpen) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) dir.Write(name, name);
  InputFileCache cache(2);
  EXPECT_EQ(FirstByte(cache, dir, "a"), 'a');
  EXPECT_EQ(FirstByte(cache, dir, "b"), 'b');
  EXPECT_EQ(FirstByte(cache, dir, "a"), 'a');
  // "b" was used longest ago: opening "c" closes it, "a" stays open.
  EXPECT_EQ(FirstByte(cache, dir, "c"), 'c');
  std::filesystem::remove(dir.Path("a"));
  std::filesystem::remove(dir.Path("b"));
  EXPECT_EQ(FirstByte(cache, dir, "a"), 'a');
  EXPECT_THROW(FirstByte(cache, dir, "b"), Failure);
  EXPECT_EQ(FirstByte(cache, dir, "c"), 'c');
}

// Fewer descriptors left than the capacity: the cache gives its own back
// instead of failing. The limit is lowered in this process, since the tool
// cannot start without descriptors for its loader.
TEST(InputFileCache, GivesDescriptorsBackWhenTheProcessMayOpenNoMore) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors the limit would take.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  TempDir dir;
  for (const char* name : {"a", "b", "c", "d"}) dir.Write(name, name);
  // Descriptors held elsewhere in the process, so that half of the limit is
  // more than is free.
  int held[8];
  for (int& fd : held) fd = dup(0);
  // Two descriptors free, while the cache may hold up to a half of the limit.
  DescriptorLimit limit(2);
  ASSERT_TRUE(limit.lowered());
  std::string read;
  {
    InputFileCache cache(64);
    for (const char* name : {"a", "b", "c", "d", "a"}) {
      read += FirstByte(cache, dir, name);
    }
  }
  limit.Restore();
  for (const int fd : held) close(fd);
  EXPECT_EQ(read, "abcda");
}

}  // namespace
