#include "platform/input_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/failure.h"
#include "test_support/descriptor_limit.h"
#include "test_support/temp_dir.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The dynamic loader needs a free descriptor before main, so the tool itself
// cannot be started with none left; the limit is lowered in this process.
TEST(InputFile, NoDescriptorLeftGivesTooManyOpenFiles) {
  TempDir dir;
  dir.Write("a.txt", "text");
  DescriptorLimit limit(0);
  ASSERT_TRUE(limit.lowered());
  std::string message = "<opened>";
  try {
    InputFile file(dir.Path("a.txt"));
  } catch (const Failure& e) {
    // First give descriptors back: the sanitizers' checks need some.
    limit.Restore();
    message = e.what();
  }
  EXPECT_EQ(message, "Too many open files");
}

TEST(InputFile, ReadsToTheEndAndRefusesShortReads) {
  TempDir dir;
  const std::string big(300 * 1024 + 7, 'b');
  dir.Write("big.txt", big);
  InputFile file(dir.Path("big.txt"));
  EXPECT_EQ(file.Size(), big.size());
  EXPECT_EQ(file.ReadToEnd(), big);
  InputFile again(dir.Path("big.txt"));
  std::string most(big.size() - 2, '\0');
  again.ReadExact(most.data(), most.size());
  char three[3];
  EXPECT_THAT([&] { again.ReadExact(three, 3); },
              ThrowsMessage<Failure>(StrEq("Read beyond end of file")));
}

TEST(InputFile, ReadsRowsIntoPlaceInEitherOrder) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += static_cast<char>('A' + i % 26);
  dir.Write("rows.bin", bytes);
  InputFile file(dir.Path("rows.bin"));
  // 600 rows of 3 bytes from offset 10: more rows than one vectored read
  // takes, each into every other slot of 3 bytes.
  std::string to(1200 * 3, '.');
  auto* at = reinterpret_cast<std::uint8_t*>(to.data());
  file.ReadRowsAt(10, 3, 600, at, 6);
  std::string reversed(1200 * 3, '.');
  file.ReadRowsAt(10, 3, 600,
                  reinterpret_cast<std::uint8_t*>(reversed.data()) + 599 * 6,
                  -6);
  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(to.substr(i * 6, 6), bytes.substr(10 + i * 3, 3) + "...");
    EXPECT_EQ(reversed.substr((599 - i) * 6, 3), bytes.substr(10 + i * 3, 3));
  }
  EXPECT_THAT([&] { file.ReadRowsAt(1990, 3, 4, at, 3); },
              ThrowsMessage<Failure>(StrEq("Read beyond end of file")));
}

}  // namespace
