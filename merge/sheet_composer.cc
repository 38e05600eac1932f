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
    if (columns <= 0 || rows <= 0) return;
    for (std::int64_t r = row; r < row + rows; ++r) {
      std::memset(At(r, column), 0,
                  static_cast<std::size_t>(columns) * pixel_bytes);
    }
  }
};

// Repeats the first pixel of a cel's row leftwards and its last rightwards,
// as far as its extrusion reaches.
void ExtrudeRow(const BandBuffer& buffer, std::int64_t row,
                const PlacedCel& cel) {
  const std::size_t bytes = buffer.pixel_bytes;
  const std::uint8_t* first = buffer.At(row, cel.area.left);
  for (int i = 1; i <= cel.extrude.left; ++i) {
    std::memcpy(buffer.At(row, cel.area.left - i), first, bytes);
  }
  const std::int64_t last_column = cel.area.left + cel.area.width - 1;
  const std::uint8_t* last = buffer.At(row, last_column);
  for (int i = 1; i <= cel.extrude.right; ++i) {
    std::memcpy(buffer.At(row, last_column + i), last, bytes);
  }
}

// The rows of a cel's extrusion above or below it inside the band
// (`target`), each a copy of its first or last row (`cel_row`) with its own
// extrusion to the sides: taken from the band where that row stands in it,
// read from the cel once more otherwise.
void PaintCopies(const PlacedCel& cel, int cel_row, const RowsInBand& target,
                 const Band& band, const BandBuffer& buffer,
                 CelSources& sources) {
  const std::int64_t source_row = cel.area.top + cel_row - band.top;
  std::int64_t from = source_row;
  std::int64_t first = target.band_row;
  if (source_row < 0 || source_row >= band.rows) {
    cel.cel->CopyRows(sources, cel_row, 1, buffer.At(first, cel.area.left),
                      buffer.row_bytes);
    ExtrudeRow(buffer, first, cel);
    from = first++;
  }
  const Rectangle painted = cel.Painted();
  const std::size_t bytes =
      static_cast<std::size_t>(painted.width) * buffer.pixel_bytes;
  for (std::int64_t row = first; row < target.band_row + target.count; ++row) {
    std::memcpy(buffer.At(row, painted.left), buffer.At(from, painted.left),
                bytes);
  }
}

// A cel's rows inside the band read into place, and its extrusion painted.
void PaintCel(const PlacedCel& cel, const Band& band, const BandBuffer& buffer,
              CelSources& sources) {
  const Rectangle& area = cel.area;
  if (area.width == 0 || area.height == 0) return;
  if (const auto rows = RowsInsideBand(area.top, area.height, band)) {
    cel.cel->CopyRows(sources, static_cast<int>(rows->first),
                      static_cast<int>(rows->count),
                      buffer.At(rows->band_row, area.left), buffer.row_bytes);
    if (cel.extrude.left > 0 || cel.extrude.right > 0) {
      for (std::int64_t r = 0; r < rows->count; ++r) {
        ExtrudeRow(buffer, rows->band_row + r, cel);
      }
    }
  }
  if (cel.extrude.top > 0) {
    if (const auto above =
            RowsInsideBand(area.top - cel.extrude.top, cel.extrude.top, band)) {
      PaintCopies(cel, 0, *above, band, buffer, sources);
    }
  }
  if (cel.extrude.bottom > 0) {
    if (const auto below =
            RowsInsideBand(area.top + area.height, cel.extrude.bottom, band)) {
      PaintCopies(cel, static_cast<int>(area.height) - 1, *below, band, buffer,
                  sources);
    }
  }
}

// The band: black wherever no cel paints (rows no strip reaches, the
// columns between and beside what a strip's cels paint, and the rows of a
// strip a lower cel leaves), then every cel's rows and extrusion in place.
void ComposeBand(const Layout& layout, std::size_t& first_strip,
                 const Band& band, const BandBuffer& buffer,
                 CelSources& sources) {
  std::int64_t painted_to = 0;  // band rows black or in a strip so far
  ForEachStripInBand(
      layout, first_strip, band,
      [&](const PlacedStrip& strip, const RowsInBand& strip_rows) {
        const std::int64_t top = strip_rows.band_row;
        const std::int64_t rows = strip_rows.count;
        buffer.FillBlack(painted_to, top - painted_to, 0, layout.width);
        painted_to = top + rows;
        std::int64_t x = 0;
        for (const PlacedCel& cel : strip.cels) {
          const Rectangle painted = cel.Painted();
          if (painted.width == 0 || painted.height == 0) continue;
          buffer.FillBlack(top, rows, x, painted.left - x);
          // Above and under what the cel paints, in the strip's rows.
          const std::int64_t from = painted.top - band.top;
          const std::int64_t to = from + painted.height;
          buffer.FillBlack(top, std::min(from, top + rows) - top, painted.left,
                           painted.width);
          buffer.FillBlack(std::max(to, top), top + rows - std::max(to, top),
                           painted.left, painted.width);
          x = painted.left + painted.width;
        }
        buffer.FillBlack(top, rows, x, layout.width - x);
        for (const PlacedCel& cel : strip.cels) {
          PaintCel(cel, band, buffer, sources);
        }
      });
  buffer.FillBlack(painted_to, band.rows - painted_to, 0, layout.width);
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
