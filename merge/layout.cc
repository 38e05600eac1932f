/*
 * Computes where strips and cels stand in the sheet. LayOut makes two passes: the first moves
 * `left` and `top` along to place the areas and find the sheet's size, the second sets each cel's
 * extrusion and derives from it the rows a strip paints. The second needs the strips' final
 * heights, so it cannot be folded into the placing of cels.
 */
#include "merge/layout.h"

#include <algorithm>

std::int64_t PowerOfTwoAtLeast(std::int64_t side) {
  if (side <= 0) return 0;
  std::int64_t power = 1;
  while (power < side) power *= 2;
  return power;
}

std::string CelStem(std::string_view strip_name, std::size_t number) {
  return std::string(strip_name) + "_CEL_" + std::to_string(number);
}

Layout LayOut(const std::vector<std::unique_ptr<TStrip>>& strips,
              const LayoutRule& rule) {
  const std::int64_t pad = rule.padding;
  const int extrude = rule.extrude;
  // Between two cels or strips, room for each one's extrusion in full.
  const std::int64_t gap = std::max<std::int64_t>(pad, 2 * extrude);
  Layout layout;
  std::int64_t top = pad;
  std::int64_t widest = 0;
  bool any = false;
  for (const auto& strip : strips) {
    PlacedStrip placed{strip.get(), Rectangle{pad, top, 0, 0}, top, top, {}};
    std::int64_t left = pad;
    for (const auto& cel : strip->StripImages()) {
      if (!placed.cels.empty()) left += gap;
      placed.cels.push_back(PlacedCel{
          cel.get(), Rectangle{left, top, cel->Width(), cel->Height()}, {}});
      left += cel->Width();
      placed.area.height =
          std::max<std::int64_t>(placed.area.height, cel->Height());
    }
    placed.area.width = left - pad;
    // A strip without cels leaves `top` alone, so the next strip starts on the same row and no gap
    // is spent on it.
    if (!placed.cels.empty()) {
      widest = std::max(widest, placed.area.width);
      top += placed.area.height + gap;
      any = true;
    }
    layout.strips.push_back(std::move(placed));
  }
  if (any) {
    layout.width = pad + widest + pad;
    // `top` stands one gap past the last strip with cels. With padding 3, extrusion 3 and strips
    // 48 and 8 high, the gap is 6 and `top` ends at 71, so the height is 71 - 6 + 3 = 68.
    layout.height = top - gap + pad;
  }
  // Comes after the borders are added and moves no cel: the extra room falls to the right and
  // below.
  if (rule.power_of_two) {
    layout.width = PowerOfTwoAtLeast(layout.width);
    layout.height = PowerOfTwoAtLeast(layout.height);
  }
  // Extrusion in full on every side: into the border, which the padding
  // holds, and towards a neighbour, as the gap holds both cels' own.
  for (PlacedStrip& strip : layout.strips) {
    if (strip.cels.empty()) continue;
    for (PlacedCel& cel : strip.cels) {
      if (cel.area.width == 0 || cel.area.height == 0) continue;
      cel.extrude = {extrude, extrude, extrude, extrude};
    }
    // Starting from the strip's own rows keeps the range valid when no cel paints. With extrusion
    // 2, a strip at 5 and 48 high paints rows 3 up to 55.
    strip.paint_top = strip.area.top;
    strip.paint_bottom = strip.area.top + strip.area.height;
    for (const PlacedCel& cel : strip.cels) {
      const Rectangle painted = cel.Painted();
      if (painted.width == 0 || painted.height == 0) continue;
      strip.paint_top = std::min(strip.paint_top, painted.top);
      strip.paint_bottom =
          std::max(strip.paint_bottom, painted.top + painted.height);
    }
  }
  return layout;
}
