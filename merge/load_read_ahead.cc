#include "merge/load_read_ahead.h"

#include "image/cel_file.h"
#include "merge/directive.h"

void LoadReadAhead::Passed(std::size_t index) {
  if (!helpers_.Started()) {
    if (!helpers_.StartIfWanted()) return;
    scanned_ = index + 1;
  }
  while (!asked_lines_.empty() && asked_lines_.front() <= index) {
    asked_lines_.pop_front();
    window_.Retire(1);
    ++passed_asks_;
  }
  helpers_.Passed(passed_asks_);
  // The window is topped up a batch at a time, so that a helper woken for
  // it finds several cels to open.
  if (!window_.Admits(kCelsPerAsk)) return;
  std::vector<FileRange> batch;
  while (scanned_ < lines_.size() && window_.Admits(1)) {
    const std::size_t line = scanned_++;
    if (std::optional<std::string> name = CelNameIn(lines_[line])) {
      batch.push_back(FileRange{std::move(*name), 0, kCelFirstRead});
      asked_lines_.push_back(line);
      window_.Add(1);
    }
  }
  helpers_.Ask(std::move(batch));
}
