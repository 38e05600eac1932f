#include "merge/load_read_ahead.h"

#include "image/cel_file.h"

void LoadReadAhead::Passed(std::size_t done) {
  if (!helpers_.Started()) {
    if (!helpers_.StartIfWanted()) return;
    scanned_ = done;
  }
  while (!asked_cels_.empty() && asked_cels_.front() < done) {
    asked_cels_.pop_front();
    window_.Retire(1);
    ++passed_asks_;
  }
  helpers_.Passed(passed_asks_);
  // The window is topped up a batch at a time, so that a helper woken for
  // it finds several cels to open.
  if (!window_.Admits(kCelsPerAsk)) return;
  std::vector<FileRange> batch;
  while (scanned_ < names_.size() && window_.Admits(1)) {
    const std::size_t cel = scanned_++;
    batch.push_back(FileRange{std::string(names_[cel]), 0, kCelFirstRead});
    asked_cels_.push_back(cel);
    window_.Add(1);
  }
  helpers_.Ask(std::move(batch));
}
