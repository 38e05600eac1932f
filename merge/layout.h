#ifndef PLENKART_MERGE_LAYOUT_H_
#define PLENKART_MERGE_LAYOUT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/cel.h"
#include "merge/rectangle.h"
#include "merge/strip.h"

/// How a sheet spaces its cels: `padding` pixels between two cels of a
/// strip, between two strips (at least twice `extrude`) and around the
/// sheet's border; each cel's outermost rows and columns repeated `extrude`
/// times outward into that gap; the sheet's sides rounded up to powers of
/// two.
struct LayoutRule {
  int padding = 0;
  int extrude = 0;
  bool power_of_two = false;
};

/// How many times a cel's edge pixels are repeated outward on each side.
struct Extrusion {
  int left = 0, right = 0, top = 0, bottom = 0;
};

/// A cel, the rectangle of its own pixels in the sheet, and its extrusion.
struct PlacedCel {
  const Cel* cel;
  Rectangle area;
  Extrusion extrude;

  /// What the cel paints: its own pixels and the extrusion around them;
  /// nothing for a cel of width or height 0.
  Rectangle Painted() const {
    if (area.width == 0 || area.height == 0) return {area.left, area.top, 0, 0};
    return {area.left - extrude.left, area.top - extrude.top,
            area.width + extrude.left + extrude.right,
            area.height + extrude.top + extrude.bottom};
  }
};

struct PlacedStrip {
  const TStrip* strip;
  Rectangle area;  // its cels' bounding box
  // The rows its cels paint, extrusion included: [paint_top, paint_bottom).
  std::int64_t paint_top = 0;
  std::int64_t paint_bottom = 0;
  std::vector<PlacedCel> cels;
};

/// Where every strip and cel stands in the merged image, computed once and
/// read by everything that needs it: the image's writer (whose gaps are
/// wherever no cel paints), the include file, the atlas and the checks.
/// Strips stand one under another from the top, the cels of a strip side by
/// side from the left, flush with its top. Without padding every strip
/// starts at the left edge and nothing stands between cels or strips; a
/// strip without cels takes no room. With padding P the first cel of each
/// strip starts P from the left, each next cel P after the one before, the
/// first strip P from the top and each next strip with cels P under the
/// one before, and the image reaches P past the widest strip and the last
/// strip with cels. A cel's edges are extruded their full length on every
/// side: into the border, and towards a neighbouring cel or strip, where the
/// gap is at least twice the extrusion (grown past P where needed), so that
/// each cel keeps its own colour up to its neighbour's extrusion.
struct Layout {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<PlacedStrip> strips;
};

/// Lays the strips out by `rule`. The layout points into the strips, which
/// must outlive it. Sides are not checked against any limit.
Layout LayOut(const std::vector<std::unique_ptr<TStrip>>& strips,
              const LayoutRule& rule = {});

/// The identifier a cel's constants begin with: the strip's name, "_CEL_"
/// and the cel's number in the strip, from 0.
std::string CelStem(std::string_view strip_name, std::size_t number);

/// The smallest power of two not below `side` (0 for 0).
std::int64_t PowerOfTwoAtLeast(std::int64_t side);

#endif  // PLENKART_MERGE_LAYOUT_H_
