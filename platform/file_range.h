#ifndef PLENKART_PLATFORM_FILE_RANGE_H_
#define PLENKART_PLATFORM_FILE_RANGE_H_

#include <cstdint>
#include <string>

/// Bytes of a file the main line will soon read.
struct FileRange {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

#endif  // PLENKART_PLATFORM_FILE_RANGE_H_
