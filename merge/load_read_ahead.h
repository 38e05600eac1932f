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
/// coming cels and ask for their first block, so that their metadata and
/// header are in memory when the loading line gets there. Every check and
/// message stays with the loading line.
class LoadReadAhead {
 public:
  /// The cels' names, in the order they are loaded; `names` must outlive
  /// this.
  explicit LoadReadAhead(const std::vector<std::string_view>& names)
      : names_(names) {}

  /// The loading line has done `done` cels (0 before the first).
  void Passed(std::size_t done);

 private:
  const std::vector<std::string_view>& names_;
  ReadAheadWindow window_{kCelsAhead, kCelsAhead};  // one "byte" a cel
  std::size_t scanned_ = 0;                         // cels asked for or passed
  std::deque<std::size_t> asked_cels_;              // asked for, not yet passed
  std::uint64_t passed_asks_ = 0;
  ReadAhead helpers_;  // last: stopped before the rest goes
};

#endif  // PLENKART_MERGE_LOAD_READ_AHEAD_H_
