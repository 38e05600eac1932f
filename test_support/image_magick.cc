#include "test_support/image_magick.h"

#include <filesystem>

#include "test_support/child_process.h"

namespace {

// The real binary, not a wrapper of the same name earlier on PATH.
constexpr char kConvert[] = "/usr/bin/convert";

}  // namespace

bool HaveImageMagick() { return std::filesystem::exists(kConvert); }

std::string DecodeToBgr(const std::string& path) {
  // ImageMagick 6 keeps a bottom-first TGA in stored order unless told to
  // turn it upright.
  const ChildResult r =
      RunChild({kConvert, path, "-auto-orient", "-depth", "8", "bgr:-"});
  return r.exit_status == 0 ? r.out : std::string();
}

std::string DecodeToBgra(const std::string& path) {
  const ChildResult r =
      RunChild({kConvert, path, "-auto-orient", "-depth", "8", "bgra:-"});
  return r.exit_status == 0 ? r.out : std::string();
}
