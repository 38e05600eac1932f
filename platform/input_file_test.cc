#include "platform/input_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/failure.h"
#include "test_support/temp_dir.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The dynamic loader needs a free descriptor before main, so the tool itself
// cannot be started with none left; the limit is lowered in this process.
TEST(InputFile, NoDescriptorLeftGivesTooManyOpenFiles) {
  TempDir dir;
  dir.Write("a.txt", "text");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::string message = "<opened>";
  try {
    InputFile file(dir.Path("a.txt"));
  } catch (const Failure& e) {
    // First give descriptors back: the sanitizers' checks need some.
    setrlimit(RLIMIT_NOFILE, &saved);
    message = e.what();
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(message, "Too many open files");
}

TEST(InputFile, ReadsToTheEndAndRefusesShortReads) {
  TempDir dir;
  const std::string big(300 * 1024 + 7, 'b');
  dir.Write("big.txt", big);
  InputFile file(dir.Path("big.txt"));
  EXPECT_EQ(file.Size(), big.size());
  EXPECT_EQ(file.ReadToEnd(), big);
  file.Seek(big.size() - 2);
  char two[3];
  EXPECT_THAT([&] { file.ReadExact(two, 3); },
              ThrowsMessage<Failure>(StrEq("Read beyond end of file")));
}

}  // namespace
