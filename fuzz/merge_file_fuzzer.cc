// Feeds bytes to the reader as a merge file, beside three small cels it may
// name (a.tga, b.tga stored bottom row first, an empty z.tga), and builds the
// outputs of whatever loads. Beyond "no crash": every strip name is trimmed
// and the strips come in the order their names stand in the file.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_dir.h"
#include "merge/merge_job.h"
#include "platform/failure.h"

namespace {

void WriteCels() {
  const unsigned char a[18 + 2 * 3 * 3] = {0, 0, 2, 0, 0, 0, 0, 0,  0,
                                           0, 0, 0, 2, 0, 3, 0, 24, 0x20};
  const unsigned char b[18 + 3 * 2 * 3] = {0, 0, 2, 0, 0, 0, 0, 0,  0,
                                           0, 0, 0, 3, 0, 2, 0, 24, 0};
  const unsigned char z[18] = {0, 0, 2, 0, 0, 0, 0, 0,  0,
                               0, 0, 0, 0, 0, 0, 0, 24, 0};
  WriteFuzzFile("a.tga", a, sizeof a);
  WriteFuzzFile("b.tga", b, sizeof b);
  WriteFuzzFile("z.tga", z, sizeof z);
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Keep every name inside the fuzzing directory.
  if (text.find('/') != std::string_view::npos) return 0;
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
    if (at == std::string_view::npos) abort();
    from = at + strip->Name().size();
  }
  if (loaded && merge.OutputDir() == output_dir) {
    try {
      merge.DoMerge();
      merge.SaveMerge();
    } catch (const Failure&) {
    }
  }
  return 0;
}
