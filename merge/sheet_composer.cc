#include "merge/sheet_composer.h"

#include <algorithm>
#include <cstring>

#include "merge/band_read_ahead.h"
#include "merge/bands.h"

namespace {

// A band of the merged image in memory: `rows` x `row_bytes`, pixels of
// `pixel_bytes` (3, or 4 with alpha).
struct BandBuffer {
  std::uint8_t* data;
  std::size_t row_bytes;
  std::size_t pixel_bytes;

  std::uint8_t* At(std::int64_t row, std::int64_t column) const {
    return data + static_cast<std::size_t>(row) * row_bytes +
           static_cast<std::size_t>(column) * pixel_bytes;
  }
  // Black, and with alpha fully transparent: zero bytes either way.
  void FillBlack(std::int64_t row, std::int64_t rows, std::int64_t column,
                 std::int64_t columns) const {
    if (columns <= 0) return;
    for (std::int64_t r = row; r < row + rows; ++r) {
      std::memset(At(r, column), 0,
                  static_cast<std::size_t>(columns) * pixel_bytes);
    }
  }
};

// Every strip's rows inside the band: its cels' rows read into place, black
// right of the strip and under cels lower than it.
void ComposeBand(const Layout& layout, std::size_t& first_strip,
                 const Band& band, const BandBuffer& buffer,
                 CelSources& sources) {
  ForEachStripInBand(
      layout, first_strip, band,
      [&](const PlacedStrip& strip, const RowsInBand& strip_rows) {
        const std::int64_t strip_end = strip_rows.band_row + strip_rows.count;
        buffer.FillBlack(strip_rows.band_row, strip_rows.count,
                         strip.area.width, layout.width - strip.area.width);
        for (const PlacedCel& placed : strip.cels) {
          const std::int64_t width = placed.cel->Width();
          const auto rows =
              RowsInsideBand(strip.area.top, placed.cel->Height(), band);
          std::int64_t black_from = strip_rows.band_row;
          if (rows) {
            placed.cel->CopyRows(sources, static_cast<int>(rows->first),
                                 static_cast<int>(rows->count),
                                 buffer.At(rows->band_row, placed.left),
                                 buffer.row_bytes);
            black_from = rows->band_row + rows->count;
          }
          // Under a cel lower than its strip.
          buffer.FillBlack(black_from, strip_end - black_from, placed.left,
                           width);
        }
      });
}

}  // namespace

std::int64_t BandRowsOf(const Layout& layout, std::size_t pixel_bytes,
                        std::size_t band_bytes) {
  return RowsPerBand(static_cast<std::uint64_t>(layout.width) * pixel_bytes,
                     band_bytes, layout.height);
}

void ComposeSheet(const SheetEncoder& encoder, const Layout& layout,
                  std::size_t pixel_bytes, CelSources& sources,
                  std::int64_t band_rows) {
  const std::size_t row_bytes =
      static_cast<std::size_t>(layout.width) * pixel_bytes;
  if (row_bytes > 0 && layout.height > 0) {
    BandReadAhead ahead(layout, band_rows);
    std::size_t first_strip = 0;
    for (Band band{0, 0}; band.top < layout.height; band.top += band.rows) {
      band.rows = std::min(band_rows, layout.height - band.top);
      ahead.Reached(band.top);
      const BandBuffer buffer{encoder.band_memory(band.top, band.rows),
                              row_bytes, pixel_bytes};
      ComposeBand(layout, first_strip, band, buffer, sources);
      encoder.put_band();
    }
  }
}
