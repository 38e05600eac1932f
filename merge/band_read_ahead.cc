/*
 * Asks helpers for the file ranges of bands ahead of the one reached. Each call of Reached retires
 * the asked bands above `top`, then has BandRanges list the ranges of further bands until the
 * window refuses one or the layout ends.
 */
#include "merge/band_read_ahead.h"

#include <algorithm>

std::vector<FileRange> BandRanges(const Layout& layout,
                                  std::size_t& first_strip, const Band& band) {
  std::vector<FileRange> ranges;
  ForEachStripInBand(
      layout, first_strip, band,
      [&](const PlacedStrip& strip, const RowsInBand&) {
        for (const PlacedCel& placed : strip.cels) {
          const auto rows =
              RowsInsideBand(placed.area.top, placed.area.height, band);
          if (!rows) continue;
          // A cel that gives no stored range is left out of the read-ahead.
          if (std::optional<FileRange> range =
                  placed.cel->StoredRange(static_cast<int>(rows->first),
                                          static_cast<int>(rows->count))) {
            ranges.push_back(std::move(*range));
          }
        }
      });
  return ranges;
}

void BandReadAhead::Reached(std::int64_t top) {
  if (!helpers_.Started()) {
    if (!helpers_.StartIfWanted()) return;
    // Bands above the one reached when the helpers start are not asked for.
    next_top_ = std::max(next_top_, top);
  }
  while (!asked_.empty() && asked_.front().top < top) {
    window_.Retire(asked_.front().bytes);
    passed_asks_ += asked_.front().ranges;
    asked_.pop_front();
  }
  // This is the running total of ranges, not the number passed since the last call.
  helpers_.Passed(passed_asks_);
  while (next_top_ < layout_.height) {
    const Band band{next_top_,
                    std::min(rows_per_band_, layout_.height - next_top_)};
    // Works on a copy, so that a band the window refuses leaves `first_strip_` as it was and can
    // be listed again by the next call.
    std::size_t first_strip = first_strip_;
    std::vector<FileRange> ranges = BandRanges(layout_, first_strip, band);
    std::uint64_t bytes = 0;
    for (const FileRange& range : ranges) bytes += range.length;
    if (!window_.Admits(bytes)) break;
    first_strip_ = first_strip;
    window_.Add(bytes);
    asked_.push_back(AskedBand{band.top, bytes, ranges.size()});
    helpers_.Ask(std::move(ranges));
    next_top_ += band.rows;
  }
}
