#ifndef PLENKART_MERGE_LAYOUT_H_
#define PLENKART_MERGE_LAYOUT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "image/cel.h"
#include "merge/rectangle.h"
#include "merge/strip.h"

/// A cel and the column of its left edge; its top is its strip's.
struct PlacedCel {
  const Cel* cel;
  std::int64_t left;
};

struct PlacedStrip {
  const TStrip* strip;
  Rectangle area;
  std::vector<PlacedCel> cels;
};

/// Where every strip and cel stands in the merged image: strips one under
/// another from the top, flush left; a strip's cels side by side from the
/// left, flush with its top.
struct Layout {
  std::int64_t width = 0;  // of the widest strip
  std::int64_t height = 0;
  std::vector<PlacedStrip> strips;
};

/// Sizes every strip (`CalculateArea`) and lays them out. The layout points
/// into the strips, which must outlive it.
Layout LayOut(const std::vector<std::unique_ptr<TStrip>>& strips);

/// The rectangle of a placed cel.
inline Rectangle CelArea(const PlacedStrip& strip, const PlacedCel& placed) {
  return Rectangle{placed.left, strip.area.top, placed.cel->Width(),
                   placed.cel->Height()};
}

#endif  // PLENKART_MERGE_LAYOUT_H_
