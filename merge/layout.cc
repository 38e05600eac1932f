#include "merge/layout.h"

#include <algorithm>

Layout LayOut(const std::vector<std::unique_ptr<TStrip>>& strips) {
  Layout layout;
  for (const auto& strip : strips) {
    strip->CalculateArea();
    PlacedStrip placed{
        strip.get(),
        Rectangle{0, layout.height, strip->Width(), strip->Height()},
        {}};
    std::int64_t left = 0;
    for (const auto& cel : strip->StripImages()) {
      placed.cels.push_back(PlacedCel{cel.get(), left});
      left += cel->Width();
    }
    layout.height += strip->Height();
    layout.width = std::max(layout.width, strip->Width());
    layout.strips.push_back(std::move(placed));
  }
  return layout;
}
