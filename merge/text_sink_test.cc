#include "merge/text_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A long text goes on in blocks, in order and whole, none much past 64 KiB
// (a block ends with the piece that fills it): memory stays the same
// however long the text.
TEST(TextSink, HandsOnBlocksInOrderNoneGrowingWithTheText) {
  std::vector<std::string> blocks;
  std::string expected;
  {
    TextSink sink([&](std::string_view block) { blocks.emplace_back(block); });
    for (int i = 0; i < 100000; ++i) {
      const std::string line = "     CEL_" + std::to_string(i) + " = 1;\r\n";
      sink << line;
      expected += line;
    }
    sink.Flush();
    sink.Flush();  // nothing more to hand on
  }
  ASSERT_GT(blocks.size(), 10u);
  std::string joined;
  std::size_t largest = 0;
  for (const std::string& block : blocks) {
    EXPECT_FALSE(block.empty());
    joined += block;
    largest = std::max(largest, block.size());
  }
  EXPECT_EQ(joined, expected);
  EXPECT_LE(largest, (std::size_t{64} << 10) + 32);
  EXPECT_EQ(Gathered([](TextSink& out) {
              out << "a"
                  << ""
                  << "b";
            }),
            "ab");
}

}  // namespace
