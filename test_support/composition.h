#ifndef PLENKART_TEST_SUPPORT_COMPOSITION_H_
#define PLENKART_TEST_SUPPORT_COMPOSITION_H_

#include <string>
#include <vector>

/// A cel of pattern pixels (`PatternPixels(width, height, seed)`) placed with
/// its top-left corner at `left`, `top`.
struct Placement {
  int left, top, width, height, seed;
};

/// The merged picture as BGR bytes, top row first: the placed cels on black,
/// composed independently of the tool.
std::string Compose(int width, int height, const std::vector<Placement>& cels);

/// The 18-byte header of a merged image of that size.
std::string MergedHeader(int width, int height);

#endif  // PLENKART_TEST_SUPPORT_COMPOSITION_H_
