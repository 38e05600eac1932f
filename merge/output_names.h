#ifndef PLENKART_MERGE_OUTPUT_NAMES_H_
#define PLENKART_MERGE_OUTPUT_NAMES_H_

#include <string>

/// The name both outputs share: the merge file's name after its last
/// directory separator, cut before its first ".".
std::string BaseNameOf(const std::string& merge_file_name);

/// `directory` ending with exactly the separator it already has or one added.
std::string WithTrailingSeparator(std::string directory);

#endif  // PLENKART_MERGE_OUTPUT_NAMES_H_
