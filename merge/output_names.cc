/*
 * Derives parts of the outputs' names from path strings.
 */
#include "merge/output_names.h"

#include "platform/path.h"

std::string BaseNameOf(const std::string& merge_file_name) {
  const std::string name =
      merge_file_name.substr(FileNameStart(merge_file_name));
  // Without a dot, find gives npos and the whole name stays.
  return name.substr(0, name.find('.'));
}

std::string WithTrailingSeparator(std::string directory) {
  if (directory.empty() || !EndsWithSeparator(directory)) {
    directory += kPathSeparator;
  }
  return directory;
}
