#ifndef PLENKART_MERGE_READ_AHEAD_WINDOW_H_
#define PLENKART_MERGE_READ_AHEAD_WINDOW_H_

#include <cstddef>
#include <cstdint>

/// How far the read-ahead may run ahead of the main line: at most
/// `max_items` items and `max_bytes` bytes asked for and not yet passed by
/// the main line, so that it never brings in more than will soon be used.
/// One item is always admitted, however large, so that the window moves.
class ReadAheadWindow {
 public:
  ReadAheadWindow(std::size_t max_items, std::uint64_t max_bytes)
      : max_items_(max_items), max_bytes_(max_bytes) {}

  bool Admits(std::uint64_t bytes) const {
    return items_ == 0 || (items_ < max_items_ && bytes_ + bytes <= max_bytes_);
  }
  void Add(std::uint64_t bytes) {
    ++items_;
    bytes_ += bytes;
  }
  /// The main line has passed the oldest item, of `bytes` bytes.
  void Retire(std::uint64_t bytes) {
    --items_;
    bytes_ -= bytes;
  }

 private:
  std::size_t max_items_;
  std::uint64_t max_bytes_;
  std::size_t items_ = 0;
  std::uint64_t bytes_ = 0;
};

#endif  // PLENKART_MERGE_READ_AHEAD_WINDOW_H_
