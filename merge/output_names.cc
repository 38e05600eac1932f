#include "merge/output_names.h"

#include "platform/path.h"

std::string BaseNameOf(const std::string& merge_file_name) {
  const std::size_t slash = merge_file_name.rfind(kPathSeparator);
  std::string name = slash == std::string::npos
                         ? merge_file_name
                         : merge_file_name.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

std::string WithTrailingSeparator(std::string directory) {
  if (directory.empty() || directory.back() != kPathSeparator) {
    directory += kPathSeparator;
  }
  return directory;
}
