#ifndef PLENKART_MERGE_OUTPUTS_H_
#define PLENKART_MERGE_OUTPUTS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "merge/sheet_record.h"
#include "merge/text_sink.h"

/// What a file is to a run.
enum class FileRole {
  kMergeFile,
  kCel,
  kImage,
  kIncludeFile,
  kAtlas,
  kArrayAtlas,
  kCHeader,
  kDependencyFile,
};

/// What a name is, for an output's checks of the names it writes.
enum class NameKind { kStrip, kCel, kImage };

/// One kind of file a run writes. Everything that decides about an output
/// reads its row: the options and --help, the table of the run's files and
/// its messages, the checks of the names it writes, and the commit.
struct OutputKind {
  FileRole role;
  /// The option that asks for it and names its file ("--json FILE"); empty
  /// for the outputs named after the merge file.
  std::string_view option;
  std::string_view value;
  /// What --help says of the option, its lines apart by "\n".
  std::string_view help;
  /// As messages name it ("the JSON atlas"), and begin a failure about it
  /// ("JSON atlas out/m.json is ...").
  std::string_view what;
  std::string_view subject;
  /// Its place in the commit, from 0: the dependency file first, the record
  /// of what the others are made from; the include file, the one a build
  /// compiles, last.
  int commit_rank;
  /// A build compiles it: with --keep-unchanged it is left as it is where
  /// its bytes would be the same.
  bool compiled = false;
  /// Why it cannot write `name`, a strip's, a cel's or the sheet's as it
  /// writes it, where it cannot (the reason and what to do); `file` is its
  /// own. Null where it writes any name.
  std::optional<std::string> (*why_not)(std::string_view name, NameKind kind,
                                        const std::string& file) = nullptr;
  /// How a failure of that check begins after the name: "cannot be written
  /// in the JSON atlas".
  std::string_view refusal = {};
  /// Writes its text, from the sheet's record, into `out`; null for the
  /// sheet and the dependency file, which the run writes itself.
  void (*write)(const SheetRecord& sheet, const std::string& file,
                TextSink& out) = nullptr;
};

/// Every output, in the order a dependency file names them as targets (the
/// dependency file itself last).
std::span<const OutputKind> OutputKinds();

/// The row of `role`, an output's.
const OutputKind& OutputKindOf(FileRole role);

/// The outputs in the order of the commit.
std::span<const OutputKind* const> OutputsInCommitOrder();

#endif  // PLENKART_MERGE_OUTPUTS_H_
