#ifndef PLENKART_MERGE_LOAD_READ_AHEAD_H_
#define PLENKART_MERGE_LOAD_READ_AHEAD_H_

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "merge/read_ahead_window.h"
#include "platform/read_ahead.h"

/// Cels asked for ahead of the loading line at most, and at least at once.
inline constexpr std::size_t kCelsAhead = 64;
inline constexpr std::size_t kCelsPerAsk = 16;

/// Reads ahead of the loading line. Once the mode wants it (by default, once
/// a read has found a cel outside the system's cache), the helpers open the
/// cels named by the coming $CEL lines and ask for their first block, so that
/// their metadata and header are in memory when the loading line gets there.
/// Every check and message stays with the loading line.
class LoadReadAhead {
 public:
  /// `lines` must outlive this.
  explicit LoadReadAhead(const std::vector<std::string_view>& lines)
      : lines_(lines) {}

  /// The loading line has done line `index` (from 0).
  void Passed(std::size_t index);

 private:
  const std::vector<std::string_view>& lines_;
  ReadAheadWindow window_{kCelsAhead, kCelsAhead};  // one "byte" a cel
  std::size_t scanned_ = 0;              // lines looked at for cel names
  std::deque<std::size_t> asked_lines_;  // asked for, not yet passed
  std::uint64_t passed_asks_ = 0;
  ReadAhead helpers_;  // last: stopped before the rest goes
};

#endif  // PLENKART_MERGE_LOAD_READ_AHEAD_H_
