/*
 * Pins the byte layout of the TGA header and the arithmetic built on it: decoding and encoding as
 * inverses, where the pixels start and how many bytes they take. Expected values are written out
 * as literals, so a mistake made alike in both directions still shows.
 */
#include "image/tga_header.h"

#include <gtest/gtest.h>

namespace {

TEST(TGAHeader, DecodesEveryFieldLittleEndianAndEncodesBack) {
  const TGAHeaderBytes bytes = {1,    2,    3,    0x04, 0x05, 0x06,
                                0x07, 8,    0x09, 0x0a, 0x0b, 0x0c,
                                0x0d, 0x0e, 0x0f, 0x10, 17,   18};
  const TTGAHeader h = DecodeTGAHeader(bytes);
  EXPECT_EQ(h.IDLength, 1);
  EXPECT_EQ(h.ColorMapType, 2);
  EXPECT_EQ(h.ImageType, 3);
  EXPECT_EQ(h.ColorMapFirstEntry, 0x0504);
  EXPECT_EQ(h.ColorMapLength, 0x0706);
  EXPECT_EQ(h.ColorMapEntrySize, 8);
  EXPECT_EQ(h.XOrigin, 0x0a09);
  EXPECT_EQ(h.YOrigin, 0x0c0b);
  EXPECT_EQ(h.Width, 0x0e0d);
  EXPECT_EQ(h.Height, 0x100f);
  EXPECT_EQ(h.PixelDepth, 17);
  EXPECT_EQ(h.ImageDescriptor, 18);
  EXPECT_EQ(EncodeTGAHeader(h), bytes);
}

TEST(TGAHeader, PixelDataOffsetSkipsIdAndAnAnnouncedColourMap) {
  const struct {
    std::uint8_t id_length, color_map_type;
    std::uint16_t length;
    std::uint8_t entry_size;
    std::uint64_t offset;
  } cases[] = {
      {0, 0, 0, 0, 18},
      {5, 0, 0, 0, 23},
      {255, 0, 0, 0, 273},
      {0, 0, 16, 24, 18},  // no colour map announced: length not consulted
      {0, 1, 16, 24, 66},
      {3, 1, 16, 15, 53},  // 15 bits take 2 bytes
      {0, 1, 0, 24, 18},
      {0, 1, 65535, 32, 18 + 65535u * 4},
  };
  // The offset is 18 header bytes, then the ID, then the map with each entry rounded up to whole
  // bytes: {3, 1, 16, 15} gives 18 + 3 + 16 * 2 = 53.
  for (const auto& c : cases) {
    TTGAHeader h;
    h.IDLength = c.id_length;
    h.ColorMapType = c.color_map_type;
    h.ColorMapLength = c.length;
    h.ColorMapEntrySize = c.entry_size;
    EXPECT_EQ(TGAPixelDataOffset(h), c.offset)
        << int(c.id_length) << " " << int(c.color_map_type) << " " << c.length;
  }
}

TEST(TGAHeader, TopFirstHeaderIsType2At24BitsTopRowFirst) {
  // Width 259 is 0x0103, so it is stored low byte first as 3, 1.
  const TGAHeaderBytes expected = {0, 0, 2, 0, 0, 0, 0, 0,    0,
                                   0, 0, 0, 3, 1, 2, 0, 0x18, 0x20};
  EXPECT_EQ(EncodeTGAHeader(TopFirstHeader(259, 2)), expected);
}

TEST(TGAHeader, PixelBytesDoNotOverflow32Bits) {
  TTGAHeader h;
  h.Width = 65535;
  h.Height = 65535;
  // The 4,294,836,225 pixels still fit an unsigned 32-bit number; their 12,884,508,675 bytes do
  // not.
  EXPECT_EQ(TGAPixelBytes(h), 65535ull * 65535ull * 3ull);
}

}  // namespace
