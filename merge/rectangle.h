#ifndef PLENKART_MERGE_RECTANGLE_H_
#define PLENKART_MERGE_RECTANGLE_H_

#include <cstdint>

/// An area of the merged image, in pixels.
struct Rectangle {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

#endif  // PLENKART_MERGE_RECTANGLE_H_
