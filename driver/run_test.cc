/*
 * Calls the tool's run function in-process with string streams and compares exit status, console
 * text and diagnostic exactly, for runs that fail.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support/console_lines.h"

namespace {

TEST(Run, WrongArgumentCountPrintsUsage) {
  for (const auto& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    // New streams for each argument count, 0 then 2, keep one pass's text out of the next
    // comparison.
    std::ostringstream out, errors;
    // The leading :: matters: inside a test body, plain Run finds the member testing::Test::Run
    // first.
    EXPECT_EQ(::Run(arguments, out, errors), kExitUsage);
    EXPECT_EQ(out.str(), kBanner + kUsage);
    EXPECT_EQ(errors.str(), "plenkart: one merge file is needed, and " +
                                std::to_string(arguments.size()) +
                                " are given (plenkart --help lists the "
                                "options)\n");
  }
}

TEST(Run, AFailureIsOneErrorLine) {
  std::ostringstream out, errors;
  EXPECT_EQ(::Run({"/nonexistent-plenkart-dir/x.mrg"}, out, errors),
            kExitFailure);
  EXPECT_EQ(out.str(), kBanner +
                           "Loading Merge file & TGA Files...\r\n"
                           "Error - Invalid filename\r\n");
  // Ends in LF alone, unlike the CR LF console lines.
  EXPECT_EQ(errors.str(),
            "plenkart: /nonexistent-plenkart-dir/x.mrg: No such file or "
            "directory\n");
}

}  // namespace
