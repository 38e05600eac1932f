/*
 * Checks SplitTextLines on a table of small texts and on one text of 100000 lines.
 */
#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  // A std::string rather than a pointer, since one case holds a NUL byte and needs its length
  // given.
  std::string text;
  std::vector<std::string> lines;
};

TEST(SplitTextLines, LineEndsAndEndOfText) {
  // A hex escape takes in every hex digit after it; '=' and '$' are none, so each \x1a below stays
  // one byte.
  const Case cases[] = {
      {"empty text is one empty line", "", {""}},
      {"no line end", "abc", {"abc"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"CR LF LF gives an empty line", "a\r\n\nb", {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"line end alone", "\r\n", {""}},
      {"two empty lines", "\n\n", {"", ""}},
      {"0x1A cuts the line it stands in", "a\r\nb$c\x1a=d\r\ne", {"a", "b$c"}},
      {"0x1A first", "\x1a$CEL", {""}},
      {"NUL is an ordinary byte",
       std::string("a\0b\nc", 5),
       {std::string("a\0b", 3), "c"}},
      {"other control bytes stay", "\t$A\f\v", {"\t$A\f\v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = SplitTextLines(c.text);
    // The views are copied into strings to compare with the expected lines.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
  }
}

TEST(SplitTextLines, ManyLinesKeepTheirOrder) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + "\n";
  const auto lines = SplitTextLines(text);
  // Fatal on failure, because the indexing below needs this many lines.
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[99999], "99999");
}

}  // namespace
