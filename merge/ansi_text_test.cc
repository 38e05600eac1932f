/*
 * Checks Trim and UpperCase at the edges of the byte ranges they act on.
 */
#include "merge/ansi_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Trim, RemovesEveryByteUpToBlankFromBothEnds) {
  // The explicit length lets the string begin with a zero byte, which would otherwise end it.
  EXPECT_EQ(Trim(std::string("\0\x01\t\r\n \x1f"
                             "a b\x20\x0b",
                             11)),
            "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\x7f"
                 "x\xa0"),
            "\x7f"
            "x\xa0");  // 0x7F and 0xA0 stay
}

TEST(UpperCase, MapsOnlyLowerCaseAsciiLetters) {
  EXPECT_EQ(UpperCase("hero Walk-1_\xe9\xff{}`@z"),
            "HERO WALK-1_\xe9\xff{}`@Z");
}

}  // namespace
