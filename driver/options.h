#ifndef PLENKART_DRIVER_OPTIONS_H_
#define PLENKART_DRIVER_OPTIONS_H_

#include <string>
#include <vector>

#include "merge/merge_job.h"

/// What the command line asks for. Options begin with "--" (and "-h" is
/// "--help") and may stand anywhere before a "--", which ends them; every
/// other argument is a merge file, counted up to the first empty one.
struct CommandLine {
  enum class Action { kMerge, kHelp, kVersion, kUsage };
  Action action = Action::kMerge;
  MergeOptions options;
  std::vector<std::string> merge_files;
  /// Why the usage text is printed, for standard error.
  std::string problem;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

#endif  // PLENKART_DRIVER_OPTIONS_H_
