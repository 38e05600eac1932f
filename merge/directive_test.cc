/*
 * Pins down which lines parse, which are passed over and which fail, and with exactly what
 * message. Each test walks a table of lines, with the line itself shown when a case goes wrong.
 */
#include "merge/directive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/failure.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using Token = Directive::Token;

TEST(ParseDirective, ReadsTokenAndValue) {
  const struct {
    const char* line;
    Token token;
    const char* value;
  } cases[] = {
      {"$STRIP=Walk", Token::kStrip, "Walk"},
      {"$cel=a.tga", Token::kCel, "a.tga"},
      {"$OutputDir = /tmp/out ", Token::kOutputDir, "/tmp/out"},
      {"$STRIP =   Hero Walk   ", Token::kStrip, "Hero Walk"},
      {"$STRIP = A=B", Token::kStrip, "A=B"},
      {"$STRIP\t=\tTabbed\t", Token::kStrip, "Tabbed"},
      {"$STRIP =", Token::kStrip, ""},
      {"$CEL = C:\\art\\a b.tga", Token::kCel, "C:\\art\\a b.tga"},
  };
  // "$STRIP = A=B" must give "A=B": the later "=" belongs to the value. An empty value is accepted
  // here as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto directive = ParseDirective(c.line, 1);
    // Ends the test at the first line that gives no directive, because the checks below
    // dereference it.
    ASSERT_TRUE(directive.has_value());
    EXPECT_EQ(directive->token, c.token);
    EXPECT_EQ(directive->value, c.value);
  }
}

TEST(ParseDirective, IgnoresLinesNotStartingWithDollar) {
  for (const char* line : {"", " $CEL=a.tga", "\t$CEL=a", "; $CEL", "CEL=a",
                           "\n$CEL=a", "// comment"}) {
    EXPECT_FALSE(ParseDirective(line, 1).has_value()) << line;
  }
}

TEST(ParseDirective, FailsWithTheLineNumber) {
  const struct {
    const char* line;
    int number;
    const char* message;
  } cases[] = {
      {"$CEL a.tga", 7, "Invalid Line Does not Contain an \"=\". Line 7"},
      {"$", 1, "Invalid Line Does not Contain an \"=\". Line 1"},
      {"$STRIPS = x", 3, "Unknown Token \"$STRIPS\". Line 3"},
      {"$ = x", 12, "Unknown Token \"$\". Line 12"},
      {"$ strips\t= x", 2, "Unknown Token \"$ STRIPS\". Line 2"},
      {"$c\xe9l = x", 4, "Unknown Token \"$C\xe9L\". Line 4"},
  };
  // The token is reported trimmed and upper-cased, so "$ strips\t" reads "$ STRIPS": the inner
  // blank stays, and the byte 0xE9 is not changed by upper-casing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_THAT([&] { ParseDirective(c.line, c.number); },
                ThrowsMessage<Failure>(StrEq(c.message)));
  }
}

}  // namespace
