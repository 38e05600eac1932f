#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_support/temp_dir.h"

namespace {

TEST(FileErrorMessage, MapsErrorCodesToTheFixedTexts) {
  TempDir dir;
  const std::string in_existing_dir = dir.Path("absent.tga");
  const std::string in_missing_dir = dir.Path("no-such-dir/absent.tga");
  const struct {
    int code;
    std::string path;
    const char* message;
  } cases[] = {
      {ENOENT, in_existing_dir, "File not found"},
      {ENOENT, "absent-in-current-dir.tga", "File not found"},
      {ENOENT, in_missing_dir, "Invalid filename"},
      {ENOTDIR, in_existing_dir, "Invalid filename"},
      {EMFILE, in_existing_dir, "Too many open files"},
      {ENFILE, in_existing_dir, "Too many open files"},
      {EACCES, in_existing_dir, "File access denied"},
      {EPERM, in_existing_dir, "File access denied"},
      {EISDIR, in_existing_dir, "File access denied"},
      {EROFS, in_existing_dir, "File access denied"},
      {ENOSPC, in_existing_dir, "Disk full"},
      {EDQUOT, in_existing_dir, "Disk full"},
      {ENAMETOOLONG, in_existing_dir, "I/O error 36"},
      {EFBIG, in_existing_dir, "I/O error 27"},
      {EIO, in_existing_dir, "I/O error 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.path);
    EXPECT_EQ(FileErrorMessage(c.code, c.path), c.message);
  }
}

}  // namespace
