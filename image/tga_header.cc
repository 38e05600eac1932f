/*
 * Turns the 18 bytes of a TGA header into a struct and back, field by field because 16-bit values
 * sit at odd offsets, and derives pixel position and size from it. Decoding and encoding must keep
 * the same offsets for a round trip to hold.
 */
#include "image/tga_header.h"

namespace {

std::uint16_t Get16(const TGAHeaderBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(TGAHeaderBytes& b, std::size_t at, std::uint16_t value) {
  b[at] = static_cast<std::uint8_t>(value & 0xff);
  b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TTGAHeader DecodeTGAHeader(const TGAHeaderBytes& b) {
  TTGAHeader h;
  h.IDLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.ColorMapFirstEntry = Get16(b, 3);
  h.ColorMapLength = Get16(b, 5);
  h.ColorMapEntrySize = b[7];
  h.XOrigin = Get16(b, 8);
  h.YOrigin = Get16(b, 10);
  h.Width = Get16(b, 12);
  h.Height = Get16(b, 14);
  h.PixelDepth = b[16];
  h.ImageDescriptor = b[17];
  return h;
}

TTGAHeader TopFirstHeader(std::uint16_t width, std::uint16_t height,
                          bool alpha) {
  // Fields not set here stay 0, so `TGAPixelDataOffset` gives 18 for this header.
  TTGAHeader h;
  h.ImageType = 2;
  h.Width = width;
  h.Height = height;
  h.PixelDepth = alpha ? 32 : 24;
  h.ImageDescriptor = alpha ? kTopRowFirst | 8 : kTopRowFirst;
  return h;
}

TGAHeaderBytes EncodeTGAHeader(const TTGAHeader& h) {
  TGAHeaderBytes b{};
  b[0] = h.IDLength;
  b[1] = h.ColorMapType;
  b[2] = h.ImageType;
  Put16(b, 3, h.ColorMapFirstEntry);
  Put16(b, 5, h.ColorMapLength);
  b[7] = h.ColorMapEntrySize;
  Put16(b, 8, h.XOrigin);
  Put16(b, 10, h.YOrigin);
  Put16(b, 12, h.Width);
  Put16(b, 14, h.Height);
  b[16] = h.PixelDepth;
  b[17] = h.ImageDescriptor;
  return b;
}

std::uint64_t TGAPixelDataOffset(const TTGAHeader& h) {
  std::uint64_t offset = kTGAHeaderSize + h.IDLength;
  if (h.ColorMapType == 1) {
    // Entry bits round up to whole bytes: 11 entries of 15 bits take 22, so with a 5-byte ID the
    // pixels start at 18 + 5 + 22 = 45.
    offset +=
        std::uint64_t{h.ColorMapLength} * ((h.ColorMapEntrySize + 7u) / 8u);
  }
  return offset;
}

std::uint64_t TGAPixelBytes(const TTGAHeader& h) {
  // Three bytes per pixel whatever `PixelDepth` says.
  return std::uint64_t{h.Width} * h.Height * 3;
}
