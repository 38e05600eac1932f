#include "merge/merged_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The pages as a string, '#' for a page a cel writes and '.' for one it
// doesn't; easier to read in a failure than a vector of bools.
std::string Pages(std::size_t lead, std::size_t width, std::size_t height,
                  const std::vector<Rectangle>& cels) {
  constexpr std::size_t kPage = 16;
  std::string text;
  for (bool written :
       PagesWrittenByCels(lead, 3 * width, 3 * width * height, cels, kPage)) {
    text += written ? '#' : '.';
  }
  return text;
}

TEST(PagesWrittenByCels, MarksExactlyThePagesTheCelRowsTouch) {
  // An image 4 pixels wide: rows of 12 bytes, pages of 16 bytes.
  struct Case {
    const char* what;
    std::size_t lead;
    std::size_t height;
    std::vector<Rectangle> cels;
    const char* pages;
  };
  const Case cases[] = {
      {"no cels", 0, 4, {}, "..."},
      {"one cel filling the image", 0, 4, {{0, 0, 4, 4}}, "###"},
      {"the first pixel", 0, 4, {{0, 0, 1, 1}}, "#.."},
      {"the last pixel", 0, 4, {{3, 3, 1, 1}}, "..#"},
      {"a pixel across a page boundary", 0, 4, {{1, 1, 1, 1}}, "##."},
      {"a column: one pixel on each row", 0, 4, {{2, 0, 1, 4}}, "###"},
      {"a buffer starting into its page", 10, 4, {{0, 0, 1, 1}}, "#..."},
      {"the pixel right after that page", 10, 4, {{2, 0, 1, 1}}, ".#.."},
      {"the last pixel of that buffer", 10, 4, {{3, 3, 1, 1}}, "...#"},
      {"empty cels write nothing", 0, 4, {{0, 0, 0, 4}, {1, 1, 3, 0}}, "..."},
      {"two cels", 0, 8, {{0, 0, 1, 1}, {3, 7, 1, 1}}, "#....#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pages(c.lead, 4, c.height, c.cels), c.pages) << c.what;
  }
}

TEST(PrepareMergedPages, ChangesNoByteAndLeavesEveryPageWritable) {
  // Many pages, a cel covering part of them and another in the last corner.
  auto merged = TTGALoader::CreateBlank(1000, 700);
  PrepareMergedPages(*merged, {{10, 20, 300, 200}, {990, 690, 10, 10}});
  std::uint8_t* pixels = merged->Pixels();
  const std::size_t size = merged->PixelBytes();
  for (std::size_t i = 0; i < size; ++i) {
    ASSERT_EQ(pixels[i], 0) << "byte " << i;
  }
  // Pages no cel covers were mapped for reading only; writing them still
  // works and keeps what was written.
  for (std::size_t i = 0; i < size; i += 997) pixels[i] = 0xA5;
  for (std::size_t i = 0; i < size; ++i) {
    ASSERT_EQ(pixels[i], i % 997 == 0 ? 0xA5 : 0) << "byte " << i;
  }
}

}  // namespace
