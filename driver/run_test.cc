#include "driver/run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support/console_lines.h"

namespace {

TEST(Run, WrongArgumentCountPrintsUsage) {
  for (const auto& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    std::ostringstream out;
    EXPECT_EQ(::Run(arguments, out), kExitUsage);
    EXPECT_EQ(out.str(), kBanner + kUsage);
  }
}

TEST(Run, AFailureIsOneErrorLine) {
  std::ostringstream out;
  EXPECT_EQ(::Run({"/nonexistent-plenkart-dir/x.mrg"}, out), kExitFailure);
  EXPECT_EQ(out.str(), kBanner +
                           "Loading Merge file & TGA Files...\r\n"
                           "Error - Invalid filename\r\n");
}

}  // namespace
