#ifndef PLENKART_MERGE_MISSING_CEL_HINT_H_
#define PLENKART_MERGE_MISSING_CEL_HINT_H_

#include <optional>
#include <string>

/// For a cel name that names no file: the existing file the merge file
/// `merge_file` probably meant and why the name missed it, as " (coin.tga
/// exists: names are case-sensitive)"; none where no such file is found.
/// Looks in the folders the name points into, and in the merge file's.
std::optional<std::string> MissingCelHint(const std::string& name,
                                          const std::string& merge_file);

#endif  // PLENKART_MERGE_MISSING_CEL_HINT_H_
