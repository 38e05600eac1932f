#include "platform/scratch_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/failure.h"
#include "test_support/temp_dir.h"

namespace {

// Scratch files go where TMPDIR says, as every program's temporaries do:
// one that names no folder fails, naming it; one that does holds the bytes.
TEST(ScratchFile, GoesWhereTmpdirSays) {
  TempDir dir;
  const char* before = getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  const std::string missing = dir.Path("missing");
  setenv("TMPDIR", missing.c_str(), 1);
  try {
    ScratchFile scratch;
    ADD_FAILURE() << "made outside TMPDIR";
  } catch (const Failure& e) {
    EXPECT_EQ(e.File(), missing);
  }
  setenv("TMPDIR", dir.path().c_str(), 1);
  {
    ScratchFile scratch;
    EXPECT_EQ(scratch.Append("abc", 3), 0u);
    EXPECT_EQ(scratch.Append("de", 2), 3u);
    char got[4] = {};
    scratch.ReadAt(1, got, 3);
    EXPECT_EQ(std::string(got, 3), "bcd");
  }
  EXPECT_EQ(dir.ListNames(), "");
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
