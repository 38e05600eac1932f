/*
 * Feeds MergeFileText whole byte strings and compares the text that comes back: each kind of mark,
 * no mark, and UTF-16 that does not decode. The UTF-16 input is built by Utf16 and the mark put
 * before it by hand.
 */
#include "merge/merge_file_text.h"

#include <gtest/gtest.h>

namespace {

// `text` (ASCII or UTF-8 of the Basic Multilingual Plane) as UTF-16 bytes.
std::string Utf16(std::u16string_view text, bool big_endian) {
  // Splits each unit by shifts, so the bytes do not depend on the byte order of the machine
  // running the test.
  std::string out;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

TEST(MergeFileText, MarksAreDroppedAndUtf16IsDecoded) {
  // In the surrogate case DE00 has no high unit before it, D83D has just one byte after it, and
  // that byte "b" is half a unit: three replacements around the "a". The NUL case gives lengths
  // outright, because a plain literal would end at the NUL.
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"no mark: bytes as they are", "$CEL = h\xE9ros.tga\r\n",
       "$CEL = h\xE9ros.tga\r\n"},
      {"UTF-8 mark", "\xEF\xBB\xBF$STRIP = a\r\n", "$STRIP = a\r\n"},
      {"UTF-8 mark only at the start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"UTF-16LE", "\xFF\xFE" + Utf16(u"$CEL = h\u00e9ros.tga\r\n\x1A;", false),
       "$CEL = h\xC3\xA9ros.tga\r\n\x1A;"},
      {"UTF-16BE", "\xFE\xFF" + Utf16(u"$STRIP=\u76ee\r\n", true),
       "$STRIP=\xE7\x9B\xAE\r\n"},
      {"surrogate pair", "\xFF\xFE" + Utf16(u"\xD83D\xDE00", false),
       "\xF0\x9F\x98\x80"},
      {"lone surrogates and an odd last byte",
       "\xFF\xFE" +
           Utf16(u"\xDE00"
                 u"a\xD83D",
                 false) +
           "b",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-16 NUL stays a NUL byte",
       "\xFF\xFE" + Utf16(std::u16string_view(u"a\0b", 3), false),
       std::string("a\0b", 3)},
      {"a mark alone", "\xFF\xFE", ""},
  };
  // The trace names the case that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MergeFileText(c.bytes), c.text);
  }
}

}  // namespace
