#include "platform/input_file_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_error.h"

InputFileCache::InputFileCache(std::size_t capacity)
    // Half of what the process may open leaves room for everything else.
    : capacity_(std::clamp<std::size_t>(OpenFilesAllowed() / 2, 1, capacity)) {}

InputFile& InputFileCache::Open(const std::string& path) {
  if (const auto found = by_path_.find(path); found != by_path_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second);
    return *recent_.front().file;
  }
  if (recent_.size() >= capacity_) CloseOldest();
  std::unique_ptr<InputFile> file;
  for (;;) {
    try {
      file = std::make_unique<InputFile>(path);
      break;
    } catch (const Failure& e) {
      // Descriptors the process holds besides ours may leave fewer than the
      // capacity: give one back and try again while there is any to give.
      if (recent_.empty() || std::strcmp(e.what(), kTooManyOpenFiles) != 0) {
        throw;
      }
      CloseOldest();
    }
  }
  recent_.push_front(Entry{path, std::move(file)});
  by_path_.emplace(path, recent_.begin());
  return *recent_.front().file;
}

void InputFileCache::CloseOldest() {
  by_path_.erase(recent_.back().path);
  recent_.pop_back();
}
