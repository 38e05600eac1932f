/*
 * Runs a table of raw command lines through the splitter and compares the whole argument list, so
 * a missing, extra or empty argument fails too.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// The control-character case breaks its literal after \x01 because a hex escape takes in every hex
// digit that follows, and b is one.
TEST(SplitCommandLine, SeparatorsAndQuotes) {
  const struct {
    const char* line;
    Arguments arguments;
  } cases[] = {
      {"", {}},
      {"plenkart.exe", {"plenkart.exe"}},
      {"  plenkart.exe \t hero.mrg  ", {"plenkart.exe", "hero.mrg"}},
      {"p \"C:\\My Art\\hero.mrg\"", {"p", "C:\\My Art\\hero.mrg"}},
      {"p C:\\\"My Art\"\\hero.mrg", {"p", "C:\\My Art\\hero.mrg"}},
      {"p \"unterminated quote", {"p", "unterminated quote"}},
      {"p \"\" hero.mrg", {"p", "", "hero.mrg"}},
      {"p a\x01"
       "b",
       {"p", "a", "b"}},
      {"\"C:\\Program Files\\plenkart.exe\" x",
       {"C:\\Program Files\\plenkart.exe", "x"}},
      {"p back\\\\\"slash\"", {"p", "back\\\\slash"}},  // no escapes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
  }
}

}  // namespace
