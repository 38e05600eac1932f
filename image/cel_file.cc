#include "image/cel_file.h"

#include <algorithm>

CelFile OpenCelFile(const std::string& name, InputFileCache& files) {
  CelFile cel{name, files.OpenUncached(name), {}, 0};
  InputFile& file = *cel.file;
  cel.first_size = file.ReadUpTo(
      cel.first.data(),
      static_cast<std::size_t>(std::min<std::uint64_t>(
          cel.first.size(), file.Size().value_or(cel.first.size()))));
  return cel;
}
