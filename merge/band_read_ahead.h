#ifndef PLENKART_MERGE_BAND_READ_AHEAD_H_
#define PLENKART_MERGE_BAND_READ_AHEAD_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "merge/bands.h"
#include "merge/layout.h"
#include "merge/read_ahead_window.h"
#include "platform/read_ahead.h"

/// Bands, and bytes of cel rows, asked for ahead of the band being composed
/// at most: a sheet whose cels outgrow the memory never has more than this
/// brought in before it is used.
inline constexpr std::size_t kBandsAhead = 8;
inline constexpr std::uint64_t kBytesAhead = std::uint64_t{32} << 20;

/// The byte ranges of the rows that `band` needs from the cels' files (kept
/// cels need none), strip by strip and cel by cel; `first_strip` as for
/// `ForEachStripInBand`.
std::vector<FileRange> BandRanges(const Layout& layout,
                                  std::size_t& first_strip, const Band& band);

/// Reads ahead of the band being composed. Once the mode wants it (by
/// default, once a read has found cel bytes outside the system's cache), the
/// helpers ask the system for the rows of this band and the next ones, so
/// that many reads are in flight at once.
class BandReadAhead {
 public:
  /// `layout` must outlive this.
  BandReadAhead(const Layout& layout, std::int64_t rows_per_band)
      : layout_(layout), rows_per_band_(rows_per_band) {}

  /// The main line is about to compose the band that starts at row `top`.
  void Reached(std::int64_t top);

 private:
  struct AskedBand {
    std::int64_t top;
    std::uint64_t bytes;
    std::size_t ranges;
  };
  const Layout& layout_;
  std::int64_t rows_per_band_;
  ReadAheadWindow window_{kBandsAhead, kBytesAhead};
  std::int64_t next_top_ = 0;  // of the first band not asked for
  std::size_t first_strip_ = 0;
  std::deque<AskedBand> asked_;
  std::uint64_t passed_asks_ = 0;
  ReadAhead helpers_;  // last: stopped before the rest goes
};

#endif  // PLENKART_MERGE_BAND_READ_AHEAD_H_
