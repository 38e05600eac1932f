/*
 * Holds the table of files a run can write and hands out its rows by role, in table order or in
 * commit order. Each row points to its name check and its writer where it has them, so a caller
 * can work through the row without knowing the format. The spans and references returned point
 * into static storage and stay valid after the call.
 */
#include "merge/outputs.h"

#include <algorithm>
#include <array>

#include "merge/c_header.h"
#include "merge/include_file.h"
#include "merge/json_atlas.h"
#include "platform/path.h"

namespace {

// JSON text is UTF-8: a name whose bytes are not is refused.
std::optional<std::string> WhyNoJsonText(std::string_view name, NameKind kind,
                                         const std::string& file) {
  // The sheet's name is tested as ImageNameFrom gives it for `file`, other names as they stand.
  const std::string written = kind == NameKind::kImage
                                  ? ImageNameFrom(file, std::string(name))
                                  : std::string(name);
  if (TextInUtf8(written)) return std::nullopt;
  return "its bytes are not UTF-8, as JSON text must be: save the merge file "
         "as UTF-8";
}

std::optional<std::string> WhyNoCName(std::string_view name, NameKind kind,
                                      const std::string&) {
  if (kind != NameKind::kStrip) return std::nullopt;  // cels' are escaped
  return WhyNoCMacro(name);
}

// Row order and commit_rank are independent: the image is first here but has rank 1. Fields a row
// leaves out take OutputKind's defaults, so the image has neither check nor writer.
constexpr OutputKind kOutputs[] = {
    {FileRole::kImage, "", "", "", "the image", "Output", 1},
    {FileRole::kIncludeFile, "", "", "", "the include file", "Output", 5, true,
     nullptr, "", WriteIncludeFile},
    {FileRole::kAtlas, "--json", "FILE",
     "also write FILE, a JSON atlas of every strip and cel, as\n"
     "Phaser and PixiJS load it",
     "the JSON atlas", "JSON atlas", 2, false, WhyNoJsonText,
     "cannot be written in the JSON atlas", WriteJsonAtlas},
    {FileRole::kArrayAtlas, "--json-array", "FILE",
     "also write FILE, the JSON atlas with its frames as a list,\n"
     "as melonJS, kaplay and Phaser load it",
     "the JSON array atlas", "JSON array atlas", 3, false, WhyNoJsonText,
     "cannot be written in the JSON array atlas", WriteJsonArrayAtlas},
    {FileRole::kCHeader, "--c-header", "FILE",
     "also write FILE, a C and C++ header of every rectangle,\n"
     "the sheet's size and each strip's cels as an array",
     "the C header", "C header", 4, true, WhyNoCName,
     "cannot be written in the C header", WriteCHeader},
    // Its names are checked as make and ninja read them, by the run.
    {FileRole::kDependencyFile, "--depfile", "FILE",
     "also write FILE, a Make rule naming the merge file and\n"
     "every cel as what the outputs are made from",
     "the dependency file", "Dependency file", 0},
};

}  // namespace

std::span<const OutputKind> OutputKinds() { return kOutputs; }

// `role` must have a row, as the search result is dereferenced directly; kMergeFile and kCel have
// none.
const OutputKind& OutputKindOf(FileRole role) {
  return *std::find_if(
      std::begin(kOutputs), std::end(kOutputs),
      [role](const OutputKind& kind) { return kind.role == role; });
}

std::span<const OutputKind* const> OutputsInCommitOrder() {
  static const auto order = [] {
    std::array<const OutputKind*, std::size(kOutputs)> sorted;
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = &kOutputs[i];
    // Ranks must stay distinct, since std::sort gives equal ones no fixed order.
    std::sort(sorted.begin(), sorted.end(),
              [](const OutputKind* a, const OutputKind* b) {
                return a->commit_rank < b->commit_rank;
              });
    return sorted;
  }();
  return order;
}
