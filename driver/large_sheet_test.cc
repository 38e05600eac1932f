// Sheets whose shape strains the tool's fixed budgets, run on the real
// binary. Kept out of the valgrind run, which would take minutes over them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "test_support/composition.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// One strip of 40 cels of 1 x 40,000, each in a file of its own, with only
// 16 descriptors allowed: the sheet takes three bands, every band reads every
// cel, and the cels must be reopened in turn rather than held open.
TEST(LargeSheet, FortyTallCelsThroughSixteenDescriptors) {
  constexpr int kCels = 40;
  constexpr int kHeight = 40000;
  TempDir dir;
  std::string merge_file = "$STRIP=s\n";
  std::vector<Placement> placements;
  for (int i = 0; i < kCels; ++i) {
    // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) about
    // "c" + std::to_string(i).
    std::string name = "c";
    name += std::to_string(i);
    name += ".tga";
    dir.Write(name, PatternTGA(1, kHeight, i, i % 2 == 0).Bytes());
    merge_file += "$CEL=" + name + "\n";
    placements.push_back({i, 0, 1, kHeight, i});
  }
  dir.Write("m.mrg", merge_file);
  const ChildResult r = RunTool({"m.mrg"}, dir.path(), false, [] {
    const rlimit limit = {16, 16};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(dir.Read("m.TGA") == MergedHeader(kCels, kHeight) +
                                       Compose(kCels, kHeight, placements))
      << "the merged image differs from the composition";
}

// A sheet mostly black (a wide strip over a tall one): the black is left
// to the file system as holes where it can keep them, and the file reads
// back the same bytes, zeros and all; the same with --alpha.
TEST(LargeSheet, TheBlackIsLeftAsHoles) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "--alpha" : "24 bits");
    TempDir dir;
    dir.Write("wide.tga", PatternTGA(20000, 2, 1).Bytes());
    dir.Write("tall.tga", PatternTGA(2, 600, 2).Bytes());
    dir.Write("m.mrg", "$STRIP=w\n$CEL=wide.tga\n$STRIP=t\n$CEL=tall.tga\n");
    std::vector<std::string> arguments = {"m.mrg"};
    if (alpha) arguments.insert(arguments.begin(), "--alpha");
    const ChildResult r = RunTool(arguments, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string sheet = dir.Read("m.TGA");
    const std::size_t pixel = alpha ? 4 : 3;
    ASSERT_EQ(sheet.size(), 18 + std::size_t{20000} * 602 * pixel);
    // The tall cel's rows stand at the left; the rest of each row is black.
    for (std::size_t y = 2; y < 602; y += 199) {
      const std::string row =
          sheet.substr(18 + y * 20000 * pixel, 20000 * pixel);
      EXPECT_EQ(row.find_first_not_of('\0', 2 * pixel), std::string::npos)
          << "row " << y;
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("m.TGA").c_str(), &st), 0);
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512,
              static_cast<std::uint64_t>(st.st_size) / 4)
        << "the black was written";
  }
}

// Black in short runs (a few blocks between one row's cel and the next
// row's) is written where the file system keeps extents: a hole splits one,
// and a sheet of thousands of them is slow to free when the next run
// replaces it. In memory (tmpfs) every block of it is left as a hole.
TEST(LargeSheet, ShortRunsOfBlackAreWrittenWhereHolesSplitExtents) {
  TempDir dir;
  dir.Write("wide.tga", PatternTGA(4100, 1, 1).Bytes());
  dir.Write("narrow.tga", PatternTGA(2, 400, 2).Bytes());
  dir.Write("m.mrg", "$STRIP=w\n$CEL=wide.tga\n$STRIP=n\n$CEL=narrow.tga\n");
  const ChildResult r = RunTool({"m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("m.TGA").c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 18 + 4100 * 401 * 3);
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
  const auto stored = static_cast<std::uint64_t>(st.st_blocks) * 512;
  constexpr long kTmpfs = 0x01021994;
  if (fs.f_type == kTmpfs) {
    EXPECT_LT(stored, static_cast<std::uint64_t>(st.st_size) / 2)
        << "the black was written";
  } else {
    EXPECT_GE(stored, static_cast<std::uint64_t>(st.st_size) - 4096)
        << "short runs of black were left as holes";
  }
}

// A sheet of whole blocks that ends in black, left as a hole, is as long
// as its header says; a block of black but for its last byte keeps that
// byte. Each black run is long enough to be left as a hole on every file
// system.
TEST(LargeSheet, BlackBlocksKeepTheSheetsSizeAndTheByteAfterThem) {
  const auto black = [](int width, int height) {
    TGAFixture cel = PatternTGA(width, height, 1);
    std::fill(cel.pixels.begin(), cel.pixels.end(), '\0');
    return cel.Bytes();
  };
  {
    // 1170 x 21 pixels and the header are 18 x 4096 bytes.
    TempDir dir;
    dir.Write("top.tga", PatternTGA(1170, 1, 1).Bytes());
    dir.Write("black.tga", black(1170, 20));
    dir.Write("m.mrg", "$STRIP=a\n$CEL=top.tga\n$STRIP=b\n$CEL=black.tga\n");
    const ChildResult r = RunTool({"m.mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string sheet = dir.Read("m.TGA");
    ASSERT_EQ((18 + 1170 * 21 * 3) % 4096, 0);
    EXPECT_EQ(sheet.size(), std::size_t{18 + 1170 * 21 * 3});
    EXPECT_EQ(sheet.find_first_not_of('\0', 18 + 1170 * 3), std::string::npos);
  }
  {
    // Under a row of a cel, a red pixel whose last byte ends a block, after
    // a black cel and more than 32 KiB of black.
    constexpr int kWidth = 16384;
    int left = 13334;
    while ((18 + 3 * (kWidth + left) + 2) % 4096 != 4095) ++left;
    ASSERT_LT(left, kWidth);
    TGAFixture red = PatternTGA(1, 1, 1);
    red.pixels = std::string("\0\0\xff", 3);
    TempDir dir;
    dir.Write("top.tga", PatternTGA(kWidth, 1, 1).Bytes());
    dir.Write("black.tga", black(left, 1));
    dir.Write("red.tga", red.Bytes());
    dir.Write("m.mrg",
              "$STRIP=a\n$CEL=top.tga\n$STRIP=b\n$CEL=black.tga\n"
              "$CEL=red.tga\n");
    const ChildResult r = RunTool({"m.mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string sheet = dir.Read("m.TGA");
    ASSERT_EQ(sheet.size(), std::size_t{18} + kWidth * 2 * 3);
    const std::size_t red_at = 18 + 3 * (kWidth + left) + 2;
    EXPECT_EQ(sheet.find_first_not_of('\0', 18 + kWidth * 3), red_at);
    EXPECT_EQ(sheet[red_at], '\xff');
    EXPECT_EQ(sheet.find_first_not_of('\0', red_at + 1), std::string::npos);
  }
}

}  // namespace
