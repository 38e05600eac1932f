/*
 * Marks which pages of a blank image's pixel buffer the cels will write, then gives one memory
 * hint per run of equally marked pages. PagesWrittenByCels is arithmetic on offsets alone and
 * needs no real buffer; PrepareMergedPages passes it the buffer's true offset into its first page
 * and turns the page numbers back into addresses.
 */
#include "merge/merged_pages.h"

#include <algorithm>
#include <cstdint>

#include "platform/memory.h"

std::vector<bool> PagesWrittenByCels(std::size_t lead, std::size_t row_bytes,
                                     std::size_t pixel_bytes,
                                     const std::vector<Rectangle>& cels,
                                     std::size_t page_size) {
  // Rounds up so that a partly used last page counts: a lead of 10 and 48 pixel bytes on 16-byte
  // pages give 73 / 16 = 4 pages.
  std::vector<bool> written((lead + pixel_bytes + page_size - 1) / page_size);
  for (const Rectangle& cel : cels) {
    const auto span = static_cast<std::size_t>(cel.width) * 3;
    // With no width, start + span - 1 would fall on the byte before the cel, or wrap around at
    // offset 0.
    if (span == 0) continue;
    std::size_t start = lead + static_cast<std::size_t>(cel.top) * row_bytes +
                        static_cast<std::size_t>(cel.left) * 3;
    for (std::int64_t row = 0; row < cel.height; ++row, start += row_bytes) {
      const std::size_t last = (start + span - 1) / page_size;
      for (std::size_t page = start / page_size; page <= last; ++page) {
        written[page] = true;
      }
    }
  }
  return written;
}

void PrepareMergedPages(TTGALoader& merged,
                        const std::vector<Rectangle>& cels) {
  if (merged.PixelBytes() == 0) return;
  const std::size_t page_size = PageSize();
  const auto base = reinterpret_cast<std::uintptr_t>(merged.Pixels());
  const std::size_t lead = base % page_size;
  const std::vector<bool> written =
      PagesWrittenByCels(lead, std::size_t{3} * merged.Width(),
                         merged.PixelBytes(), cels, page_size);
  const std::uintptr_t first_page = base - lead;
  const std::uintptr_t end = base + merged.PixelBytes();
  for (std::size_t run = 0; run < written.size();) {
    std::size_t run_end = run + 1;
    while (run_end < written.size() && written[run_end] == written[run]) {
      ++run_end;
    }
    // The hints take whole pages only, so the partly used first and last
    // pages are left to fault as usual.
    const std::uintptr_t from = std::max(first_page + run * page_size, base);
    const std::uintptr_t to = std::min(first_page + run_end * page_size, end);
    auto* start = reinterpret_cast<void*>(from);
    if (written[run]) {
      PrefaultPages(start, to - from);
    } else {
      MapZeroPages(start, to - from);
    }
    run = run_end;
  }
}
