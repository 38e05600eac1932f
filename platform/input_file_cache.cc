#include "platform/input_file_cache.h"

#include <algorithm>

// The capacity is not checked against what the process may still open:
// counting the descriptors in use costs a run as much as it inherited, and a
// full table is met by giving files back instead.
InputFileCache::InputFileCache(std::size_t capacity, std::size_t kept_from_load)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      kept_from_load_(std::min(kept_from_load, capacity_)) {}

InputFile& InputFileCache::Open(const std::string& path) {
  if (const auto found = by_path_.find(path); found != by_path_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second);
    return *recent_.front().file;
  }
  if (recent_.size() >= capacity_) CloseOldest();
  Add(path, OpenUncached(path));
  return *recent_.front().file;
}

// Descriptors the process holds besides ours may leave fewer than the
// capacity: one is given back and the open tried again while there is any to
// give.
std::unique_ptr<InputFile> InputFileCache::OpenUncached(
    const std::string& path) {
  while (!recent_.empty()) {
    if (std::unique_ptr<InputFile> file = InputFile::OpenIfRoom(path)) {
      return file;
    }
    CloseOldest();
  }
  return std::make_unique<InputFile>(path);
}

void InputFileCache::Keep(const std::string& path,
                          std::unique_ptr<InputFile> file) {
  if (recent_.size() < kept_from_load_ && !by_path_.contains(path)) {
    Add(path, std::move(file));
  }
}

void InputFileCache::Add(const std::string& path,
                         std::unique_ptr<InputFile> file) {
  recent_.push_front(Entry{path, std::move(file)});
  by_path_.emplace(path, recent_.begin());
}

void InputFileCache::CloseOldest() {
  by_path_.erase(recent_.back().path);
  recent_.pop_back();
}
