// Feeds bytes to the reader as a merge file, beside three small cels it may
// name (a.tga, b.tga stored bottom row first, an empty z.tga), and builds the
// outputs of whatever loads. Beyond "no crash": every strip name is trimmed,
// the strips come in the order their names stand in the file's text (after
// its byte-order mark, decoded when it is UTF-16), and the saved image equals
// a composition made here from the bytes of the files the cels came from.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_dir.h"
#include "merge/merge_file_text.h"
#include "merge/merge_job.h"
#include "platform/failure.h"

namespace {

// Each cel's pixels, top row first: a is 2 x 3, b is 3 x 2, z has none.
const unsigned char kA[18 + 2 * 3 * 3] = {
    0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  0,  0,  2,  0,  3,  0,  24, 0x20,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const unsigned char kB[18 + 3 * 2 * 3] = {
    0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0,
    // stored bottom row first
    41, 42, 43, 44, 45, 46, 47, 48, 49, 31, 32, 33, 34, 35, 36, 37, 38, 39};
const unsigned char kZ[18] = {0, 0, 2, 0, 0, 0, 0, 0,  0,
                              0, 0, 0, 0, 0, 0, 0, 24, 0};

void WriteCels() {
  WriteFuzzFile("a.tga", kA, sizeof kA);
  WriteFuzzFile("b.tga", kB, sizeof kB);
  WriteFuzzFile("z.tga", kZ, sizeof kZ);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Row `y` of a cel as it must appear, top row first, read here from its
// file's bytes as a type-2, 24-bit TGA (any file the merge file names, the
// merge file itself included).
std::string CelRow(const std::string& file, int width, int height, int y) {
  const auto at = [&](std::size_t i) {
    return static_cast<unsigned char>(file[i]);
  };
  std::size_t offset = 18 + at(0);
  if (at(1) == 1)
    offset += std::size_t(at(5) | (at(6) << 8)) * ((at(7) + 7) / 8);
  const int stored = (at(17) & 0x20) ? y : height - 1 - y;
  const std::size_t row_bytes = std::size_t(width) * 3;
  std::string row = file.substr(offset + stored * row_bytes, row_bytes);
  if (at(17) & 0x10) {
    for (int l = 0, r = width - 1; l < r; ++l, --r) {
      std::swap_ranges(row.begin() + l * 3, row.begin() + l * 3 + 3,
                       row.begin() + r * 3);
    }
  }
  return row;
}

std::string Composed(const TMerge& merge) {
  // The strips' sizes, worked out here: the widths added, the tallest.
  std::int64_t width = 0, height = 0;
  std::vector<std::int64_t> heights;
  for (const auto& strip : merge.Strips()) {
    std::int64_t strip_width = 0, tallest = 0;
    for (const auto& cel : strip->StripImages()) {
      strip_width += cel->Width();
      tallest = std::max<std::int64_t>(tallest, cel->Height());
    }
    width = std::max(width, strip_width);
    height += tallest;
    heights.push_back(tallest);
  }
  std::string image(std::size_t(width * height * 3), '\0');
  std::int64_t top = 0;
  std::size_t s = 0;
  for (const auto& strip : merge.Strips()) {
    std::int64_t left = 0;
    for (const auto& cel : strip->StripImages()) {
      const std::string file = ReadAll(cel->FileName());
      for (int y = 0; y < cel->Height(); ++y) {
        image.replace(std::size_t(((top + y) * width + left) * 3),
                      std::size_t(cel->Width()) * 3,
                      CelRow(file, cel->Width(), cel->Height(), y));
      }
      left += cel->Width();
    }
    top += heights[s++];
  }
  return image;
}

bool IsTrimmed(const std::string& name) {
  return name.empty() || (static_cast<unsigned char>(name.front()) > 0x20 &&
                          static_cast<unsigned char>(name.back()) > 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool ready = (FuzzDir(/*enter=*/true), WriteCels(), true);
  (void)ready;
  const std::string text =
      MergeFileText(std::string(reinterpret_cast<const char*>(data), size));
  // Keep every name inside the fuzzing directory.
  if (text.find('/') != std::string::npos) return 0;
  WriteFuzzFile("m.mrg", data, size);

  TMerge merge;
  const std::string output_dir = merge.OutputDir();
  bool loaded = true;
  try {
    merge.LoadMergeFile("m.mrg");
  } catch (const Failure&) {
    loaded = false;
  }
  std::size_t from = 0;
  for (const auto& strip : merge.Strips()) {
    if (!IsTrimmed(strip->Name())) abort();
    const std::size_t at = text.find(strip->Name(), from);
    if (at == std::string::npos) abort();
    from = at + strip->Name().size();
  }
  if (!loaded || merge.OutputDir() != output_dir) return 0;
  try {
    merge.DoMerge();
    merge.SaveMerge();
  } catch (const Failure&) {
    return 0;  // a layout over the limit, or a name the system refuses
  }
  const std::string saved = ReadAll(output_dir + merge.BaseName() + ".TGA");
  if (saved.size() < 18 || saved.substr(18) != Composed(merge)) abort();
  return 0;
}
