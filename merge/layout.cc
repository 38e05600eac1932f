/*
 * Turns strips and a spacing rule into sheet coordinates in two passes. The first goes down the
 * strips, gives each cel its rectangle and adds up the sheet's size; the second gives each cel its
 * extrusion and each strip the rows it paints. The second needs the first one finished, because
 * how far a cel may reach down depends on where the next strip with cels begins.
 */
#include "merge/layout.h"

#include <algorithm>

std::int64_t PowerOfTwoAtLeast(std::int64_t side) {
  // A sheet without cels therefore stays 0 x 0 when powers of two are asked for.
  if (side <= 0) return 0;
  // Doubles until it reaches `side`: 3 goes 1, 2, 4, while 4 stops at 4.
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
  Layout layout;
  std::int64_t top = pad;
  std::int64_t widest = 0;
  bool any = false;
  for (const auto& strip : strips) {
    // The painted rows start as the empty range [top, top), which is what a strip without cels
    // keeps.
    PlacedStrip placed{strip.get(), Rectangle{pad, top, 0, 0}, top, top, {}};
    std::int64_t left = pad;
    for (const auto& cel : strip->StripImages()) {
      // Padding comes before each cel but the first, so `left` ends at the last cel's right edge.
      // With padding 2 and widths 32 and 16 it goes 2, 34, 36, 52, and the strip is 50 wide.
      if (!placed.cels.empty()) left += pad;
      placed.cels.push_back(PlacedCel{
          cel.get(), Rectangle{left, top, cel->Width(), cel->Height()}, {}});
      left += cel->Width();
      placed.area.height =
          std::max<std::int64_t>(placed.area.height, cel->Height());
    }
    placed.area.width = left - pad;
    // A strip without cels leaves `top` alone, so the next strip takes the same place and no
    // double gap appears.
    if (!placed.cels.empty()) {
      widest = std::max(widest, placed.area.width);
      top += placed.area.height + pad;
      any = true;
    }
    layout.strips.push_back(std::move(placed));
  }
  // Without this test, padding alone would give an empty sheet a size.
  if (any) {
    layout.width = pad + widest + pad;
    layout.height = top;
  }
  // Just the sheet grows, to the right and downward; the rectangles keep their places.
  if (rule.power_of_two) {
    layout.width = PowerOfTwoAtLeast(layout.width);
    layout.height = PowerOfTwoAtLeast(layout.height);
  }
  // Extrusion: full into the border, half way towards a neighbour.
  const int toward_after =
      std::min<int>(extrude, static_cast<int>((pad + 1) / 2));
  // Rounds down where toward_after rounds up, so the two never overlap: a gap of 3 is split into 2
  // and 1.
  const int toward_before = std::min<int>(extrude, static_cast<int>(pad / 2));
  const PlacedStrip* first_filled = nullptr;
  for (std::size_t s = 0; s < layout.strips.size(); ++s) {
    PlacedStrip& strip = layout.strips[s];
    if (strip.cels.empty()) continue;
    const PlacedStrip* next = nullptr;
    for (std::size_t n = s + 1; n < layout.strips.size() && !next; ++n) {
      if (!layout.strips[n].cels.empty()) next = &layout.strips[n];
    }
    for (std::size_t c = 0; c < strip.cels.size(); ++c) {
      PlacedCel& cel = strip.cels[c];
      // Keeps the extrusion at 0 on all sides, so a cel without pixels has nothing to repeat.
      if (cel.area.width == 0 || cel.area.height == 0 || extrude == 0) continue;
      cel.extrude.left = c == 0 ? extrude : toward_before;
      cel.extrude.right = c + 1 == strip.cels.size() ? extrude : toward_after;
      cel.extrude.top = first_filled == nullptr ? extrude : toward_before;
      // Measured from this cel's own bottom, since a cel may be shorter than its strip. With
      // padding 3 and the next strip at 54, a cel ending at 51 has 3 rows below and reaches 2,
      // while one ending at 43 has 11 and may reach 6.
      const std::int64_t below =
          next == nullptr ? extrude
                          : next->area.top - (cel.area.top + cel.area.height);
      cel.extrude.bottom =
          next == nullptr
              ? extrude
              : std::min<int>(extrude, static_cast<int>((below + 1) / 2));
    }
    // Set after the strip's cels are done, so that the first strip with cels still finds it null
    // and extrudes fully into the top border.
    if (first_filled == nullptr) first_filled = &strip;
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
