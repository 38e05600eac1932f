#ifndef PLENKART_DRIVER_OPTIONS_H_
#define PLENKART_DRIVER_OPTIONS_H_

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "merge/merge_job.h"

/// What the command line asks for. Options begin with "--" (and "-h" is
/// "--help") and may stand anywhere before a "--", which ends them; every
/// other argument is a merge file, counted up to the first empty one.
struct CommandLine {
  enum class Action { kMerge, kListOutputs, kHelp, kVersion, kUsage };
  Action action = Action::kMerge;
  MergeOptions options;
  std::vector<std::string> merge_files;
  /// Why the usage text is printed, for standard error.
  std::string problem;
  bool listing_outputs = false;  // --list-outputs
};

/// One option: its name, the value it takes ("FILE", "N"; empty for none),
/// what --help says of it (its lines apart by "\n"), and what it does to
/// the command line given its value: why it cannot, where it cannot.
struct OptionRow {
  std::string name;
  std::string value;
  std::string help;
  std::function<std::optional<std::string>(CommandLine& line,
                                           const std::string& value)>
      take;
  std::string shown;  // as --help names it, where not as `name` ("-h, ...")
};

/// Every option the tool knows, in the order --help lists them; the
/// outputs' own rows (`OutputKinds`) among them.
std::span<const OptionRow> OptionTable();

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

#endif  // PLENKART_DRIVER_OPTIONS_H_
