/*
 * Gets reference pixels by running short Python scripts in a child process and taking the raw
 * bytes from its standard output. One script decodes a single file and reports failure through the
 * exit status. The other decodes many files in one run, so it puts a length before each answer to
 * let the C++ side cut the stream apart.
 */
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

// Each file's pixels, or nothing, behind its length as 10 decimal digits.
constexpr char kDecodePngs[] = R"(import sys
from PIL import Image
for path in sys.argv[1:]:
    try:
        im = Image.open(path)
        if im.mode in ("I", "I;16", "I;16B"):
            key = im.info.get("transparency")
            out = bytearray()
            for v in im.getdata():
                g = v >> 8
                out += bytes((g, g, g, 0 if v == key else 255))
        else:
            r, g, b, a = im.convert("RGBA").split()
            out = Image.merge("RGBA", (b, g, r, a)).tobytes()
    except Exception:
        out = b""
    sys.stdout.buffer.write(b"%010d" % len(out) + bytes(out))
)";

}  // namespace

bool HavePillow() {
  // Python is started once per process; later calls reuse the answer.
  static const bool have =
      RunChild({kPython, "-c", "from PIL import Image"}).exit_status == 0;
  return have;
}

std::string DecodeWithPillow(const std::string& path) {
  const ChildResult r = RunChild({kPython, "-c", kDecode, path});
  return r.exit_status == 0 ? r.out : std::string();
}

std::vector<std::string> DecodePngsWithPillow(
    const std::vector<std::string>& paths) {
  std::vector<std::string> command = {kPython, "-c", kDecodePngs};
  command.insert(command.end(), paths.begin(), paths.end());
  const ChildResult r = RunChild(command);
  std::vector<std::string> pixels;
  // Walks the length-prefixed records. A 2 x 1 picture is 8 bytes, sent as 0000000008 and its
  // pixels, so the next record starts 18 bytes on.
  for (std::size_t at = 0;
       at + 10 <= r.out.size() && pixels.size() < paths.size();) {
    const std::size_t size = std::stoul(r.out.substr(at, 10));
    pixels.push_back(r.out.substr(at + 10, size));
    at += 10 + size;
  }
  // Files left without a record get "", which keeps result i matched to path i.
  pixels.resize(paths.size());
  return pixels;
}
