#ifndef PLENKART_PLATFORM_INPUT_FILE_CACHE_H_
#define PLENKART_PLATFORM_INPUT_FILE_CACHE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/input_file.h"

/// At most `capacity` input files open at once, and never more than half of
/// what the process may open, found by name. Opening one more closes the one
/// used longest ago, and so does a process that may open no more, so that
/// any number of files can be read in turn within a fixed number of
/// descriptors.
class InputFileCache {
 public:
  explicit InputFileCache(std::size_t capacity);

  /// The open file of that name, opened now if it is not open; failures as
  /// for `InputFile`. The reference holds until the next call.
  InputFile& Open(const std::string& path);

 private:
  void CloseOldest();

  struct Entry {
    std::string path;
    std::unique_ptr<InputFile> file;
  };
  std::size_t capacity_;
  std::list<Entry> recent_;  // the most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_path_;
};

#endif  // PLENKART_PLATFORM_INPUT_FILE_CACHE_H_
