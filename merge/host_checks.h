#ifndef PLENKART_MERGE_HOST_CHECKS_H_
#define PLENKART_MERGE_HOST_CHECKS_H_

#include <optional>
#include <string>
#include <vector>

#include "merge/merge_description.h"

/// A cel that reads another file, or none, somewhere: its line, its name,
/// and why.
struct CelProblem {
  int line;
  std::string name;
  std::string why;
};

/// Every cel of `description` whose name reads another file on another
/// host than this (one holding "\", one that finds its file only where
/// names ignore case), in merge-file order; with `missing`, also each that
/// names no file here, with what was meant. `merge_file` is the merge
/// file's name, for the hints.
std::vector<CelProblem> CelsReadOtherwiseElsewhere(
    const MergeDescription& description, const std::string& merge_file,
    bool missing);

/// Another merge file (".mrg") beside `merge_file` whose outputs take the
/// same names, where there is one.
std::optional<std::string> OtherMergeFileOfTheSameBase(
    const std::string& merge_file);

#endif  // PLENKART_MERGE_HOST_CHECKS_H_
