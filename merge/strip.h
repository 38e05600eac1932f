#ifndef PLENKART_MERGE_STRIP_H_
#define PLENKART_MERGE_STRIP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/cel.h"

/// One named row of cels in the merged image, cels in merge-file order.
class TStrip {
 public:
  explicit TStrip(std::string name) : name_(std::move(name)) {}

  /// Appends a cel; the strip owns it from now on.
  void AddTGA(std::unique_ptr<Cel> cel);

  /// Sets `Width` to the cels' widths added up and `Height` to the tallest.
  void CalculateArea();

  const std::string& Name() const { return name_; }
  /// 64 bits wide: many wide cels add up past 32 bits.
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  const std::vector<std::unique_ptr<Cel>>& StripImages() const {
    return strip_images_;
  }

 private:
  std::string name_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::vector<std::unique_ptr<Cel>> strip_images_;
};

#endif  // PLENKART_MERGE_STRIP_H_
