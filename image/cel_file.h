#ifndef PLENKART_IMAGE_CEL_FILE_H_
#define PLENKART_IMAGE_CEL_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/input_file.h"
#include "platform/input_file_cache.h"

/// Bytes of a cel's file read first when it is loaded: its header and, for
/// a small cel, all of its pixels.
inline constexpr std::size_t kCelFirstRead = 4096;

/// A cel's file opened for its load, and its first bytes.
struct CelFile {
  std::string name;  // as the merge file names it
  std::unique_ptr<InputFile> file;
  std::array<std::uint8_t, kCelFirstRead> first;
  std::size_t first_size = 0;

  std::span<const std::uint8_t> First() const {
    return {first.data(), first_size};
  }
  /// Whether the first read holds the whole file (a regular one).
  bool WhollyRead() const {
    return file->Size() && *file->Size() <= first_size;
  }
};

/// Opens `name` through `files` and reads its first bytes. Asking a regular
/// file for no more than it holds saves the read that would only find its
/// end.
CelFile OpenCelFile(const std::string& name, InputFileCache& files);

#endif  // PLENKART_IMAGE_CEL_FILE_H_
