/*
 * Builds the expected picture and header that tests can compare with a merged image.
 */
#include "test_support/composition.h"

#include "test_support/tga_fixture.h"

std::string Compose(int width, int height, const std::vector<Placement>& cels) {
  std::string pixels(std::size_t(width) * height * 3, '\0');
  // Later cels overwrite earlier ones where they overlap.
  for (const Placement& c : cels) {
    const std::string cel = PatternPixels(c.width, c.height, c.seed);
    for (int y = 0; y < c.height; ++y) {
      // With width 10, left 2 and top 1, row 0 starts at pixel 12, byte 36.
      pixels.replace((std::size_t(c.top + y) * width + c.left) * 3,
                     std::size_t(c.width) * 3, cel,
                     std::size_t(y) * c.width * 3, std::size_t(c.width) * 3);
    }
  }
  return pixels;
}

std::string MergedHeader(int width, int height) {
  std::string h(18, '\0');
  h[2] = 2;
  // Low byte first: a width of 300 gives 44, then 1.
  h[12] = char(width & 0xff);
  h[13] = char(width >> 8);
  h[14] = char(height & 0xff);
  h[15] = char(height >> 8);
  h[16] = 24;
  h[17] = 0x20;
  return h;
}
