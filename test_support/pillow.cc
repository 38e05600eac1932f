#include "test_support/pillow.h"

#include "test_support/child_process.h"

namespace {

// Debian's Python, whose packages Pillow is one of.
constexpr char kPython[] = "/usr/bin/python3";

constexpr char kDecode[] = R"(import sys
from PIL import Image
r, g, b, a = Image.open(sys.argv[1]).convert("RGBA").split()
sys.stdout.buffer.write(Image.merge("RGBA", (b, g, r, a)).tobytes())
)";

}  // namespace

bool HavePillow() {
  static const bool have =
      RunChild({kPython, "-c", "from PIL import Image"}).exit_status == 0;
  return have;
}

std::string DecodeWithPillow(const std::string& path) {
  const ChildResult r = RunChild({kPython, "-c", kDecode, path});
  return r.exit_status == 0 ? r.out : std::string();
}
