// Sheets whose shape strains the tool's fixed budgets, run on the real
// binary. Kept out of the valgrind run, which would take minutes over them.

#include <gtest/gtest.h>
#include <sys/resource.h>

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

}  // namespace
