#include "image/cel_file.h"

#include <algorithm>

CelFile OpenCelFile(const std::string& name, InputFileCache& files) {
  // The first bytes are not set before they are read: a cel is opened per
  // $CEL line, and many are small.
  CelFile cel;
  cel.name = name;
  cel.file = files.OpenUncached(name);
  InputFile& file = *cel.file;
  cel.first_size = file.ReadUpTo(
      cel.first.data(),
      static_cast<std::size_t>(std::min<std::uint64_t>(
          cel.first.size(), file.Size().value_or(cel.first.size()))));
  return cel;
}
