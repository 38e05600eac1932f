/*
 * Checks the exact wording given for refused files, from a table of first bytes and expected
 * sentences. Describe decodes the bytes as a TGA header and passes both on, as DescribeRefusedCel
 * needs the raw bytes for signatures and the header for the rest. It leaves the sheet at its
 * default, so the table covers the answers for the 24-bit sheet.
 */
#include "image/refused_cel.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/tga_fixture.h"

namespace {

std::string Describe(const std::string& bytes) {
  TGAHeaderBytes header{};
  // Bytes beyond the header are left out here, and a shorter input leaves the rest of the header
  // zero.
  for (std::size_t i = 0; i < header.size() && i < bytes.size(); ++i) {
    header[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  return DescribeRefusedCel(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
      DecodeTGAHeader(header));
}

// A literal's bytes, NUL bytes included.
template <std::size_t N>
std::string Raw(const char (&bytes)[N]) {
  // N counts the literal's closing NUL, which is dropped. Building the string from the pointer
  // alone would stop at the first NUL, and the PNG case would lose its IHDR.
  return std::string(bytes, N - 1);
}

// What the bytes show, and no more, with what to save instead.
TEST(DescribeRefusedCel, SaysWhatTheFileIsAndWhatToSaveItAs) {
  // Spelled out here because the constants in the source file are local to it; a change of wording
  // there has to be repeated here.
  const std::string save = "save it as an uncompressed 24-bit true-colour TGA";
  const std::string or_take =
      ", or give --alpha or --png, which take it as it is";
  // The rows pair near misses: RIFF with and without the WebP mark, 32 bits with and without alpha
  // bits, and 8 against 15 and 16 bits for "an" and "a". Rows ending in `or_take` are kinds that
  // the decoding sheets accept.
  const struct {
    const char* name;
    std::string bytes;
    std::string description;
  } cases[] = {
      {"PNG", Raw("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") + std::string(16, '\0'),
       "a PNG file, not a TGA; give --png --alpha, which take it with its "
       "transparency (or --png or --alpha alone), or " +
           save},
      {"JPEG", Raw("\xff\xd8\xff\xe0\0\x10JFIF") + std::string(20, '\0'),
       "a JPEG file, not a TGA; " + save},
      {"BMP", "BM" + std::string(30, '\0'), "a BMP file, not a TGA; " + save},
      {"GIF", "GIF89a" + std::string(30, '\0'),
       "a GIF file, not a TGA; " + save},
      {"WebP", Raw("RIFF\x10\0\0\0WEBPVP8 ") + std::string(20, '\0'),
       "a WebP file, not a TGA; " + save},
      {"PSD", "8BPS" + std::string(30, '\0'),
       "a Photoshop (PSD) file, not a TGA; " + save},
      {"RIFF that is no WebP",
       Raw("RIFF\x10\0\0\0WAVEfmt ") + std::string(20, '\0'),
       "no TGA file: its second byte is 73, where a TGA has 0 or 1; " + save},
      {"RLE true colour", TGAWith(10, 24),
       "a run-length encoded (RLE) true-colour TGA (image type 10); " + save +
           ", RLE off" + or_take},
      {"RLE colour-mapped", TGAWith(9, 8),
       "a run-length encoded (RLE) colour-mapped TGA (image type 9); " + save +
           ", RLE off"},
      {"RLE grey", TGAWith(11, 8),
       "a run-length encoded (RLE) greyscale TGA (image type 11); " + save +
           ", RLE off" + or_take},
      {"grey", TGAWith(3, 8),
       "a greyscale TGA (image type 3); " + save + or_take},
      {"colour-mapped", TGAWith(1, 8),
       "a colour-mapped TGA (image type 1); " + save},
      {"no pixels", TGAWith(0, 0),
       "a TGA without pixels (image type 0); " + save},
      {"unknown type", TGAWith(32, 24),
       "image type 32, which no TGA has; " + save},
      {"32 bits with alpha", TGAWith(2, 32, 0x28),
       "a 32-bit true-colour TGA with 8 bits of alpha; " + save +
           ", alpha dropped" + or_take},
      {"32 bits, no alpha bits", TGAWith(2, 32),
       "a 32-bit true-colour TGA; " + save + or_take},
      {"16 bits", TGAWith(2, 16, 0x21),
       "a 16-bit true-colour TGA with 1 bit of alpha; " + save +
           ", alpha dropped" + or_take},
      {"15 bits", TGAWith(2, 15),
       "a 15-bit true-colour TGA; " + save + or_take},
      {"8 bits", TGAWith(2, 8), "an 8-bit true-colour TGA; " + save},
  };
  for (const auto& c : cases) {
    // Puts the row's name into a failure's output, since all rows share one expectation.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(Describe(c.bytes), c.description);
  }
}

}  // namespace
