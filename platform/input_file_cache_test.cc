#include "platform/input_file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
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

}  // namespace
