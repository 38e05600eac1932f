#ifndef PLENKART_PLATFORM_INPUT_FILE_CACHE_H_
#define PLENKART_PLATFORM_INPUT_FILE_CACHE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/input_file.h"

/// At most `capacity` input files open at once, found by name. Opening one
/// more closes the one used longest ago, and so does a process that may open
/// no more, so that any number of files can be read in turn within a fixed
/// number of descriptors.
class InputFileCache {
 public:
  /// Up to `kept_from_load` of the files handed to `Keep` stay open.
  explicit InputFileCache(std::size_t capacity, std::size_t kept_from_load = 0);

  /// The open file of that name, opened now if it is not open; failures as
  /// for `InputFile`. The reference holds until the next call.
  InputFile& Open(const std::string& path);

  /// Opens a file for its caller alone; failures as for `InputFile`, and
  /// while the process may open no more, cached files are closed first.
  std::unique_ptr<InputFile> OpenUncached(const std::string& path);

  /// Keeps a file that was read once, for a later `Open` of the same name,
  /// while fewer than `kept_from_load` are open; otherwise it is closed.
  void Keep(const std::string& path, std::unique_ptr<InputFile> file);

 private:
  void CloseOldest();
  void Add(const std::string& path, std::unique_ptr<InputFile> file);

  struct Entry {
    std::string path;
    std::unique_ptr<InputFile> file;
  };
  std::size_t capacity_;
  std::size_t kept_from_load_;
  std::list<Entry> recent_;  // the most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_path_;
};

#endif  // PLENKART_PLATFORM_INPUT_FILE_CACHE_H_
