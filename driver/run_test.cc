#include "driver/run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr char kBanner[] = "Plenkart             v 1.0\r\n";
constexpr char kUsage[] =
    "Usage : Plenkart  [Input File]\r\n"
    "\r\n"
    "[Input File] is in the Standard Plenkart input format. See the "
    "documentation\r\n";

TEST(Run, WrongArgumentCountPrintsUsage) {
  for (const auto& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    std::ostringstream out;
    EXPECT_EQ(::Run(arguments, out), kExitUsage);
    EXPECT_EQ(out.str(), std::string(kBanner) + kUsage);
  }
}

TEST(Run, AFailureIsOneErrorLine) {
  std::ostringstream out;
  EXPECT_EQ(::Run({"/nonexistent-plenkart-dir/x.mrg"}, out), kExitFailure);
  EXPECT_EQ(out.str(), std::string(kBanner) +
                           "Loading Merge file & TGA Files...\r\n"
                           "Error - Invalid filename\r\n");
}

}  // namespace
