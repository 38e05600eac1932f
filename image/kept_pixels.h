#ifndef PLENKART_IMAGE_KEPT_PIXELS_H_
#define PLENKART_IMAGE_KEPT_PIXELS_H_

#include <cstddef>

/// How many bytes of small cels' pixels may stay in memory from their load
/// to the save, all cels together. What does not fit is read again from the
/// file when the merged image is written.
class KeptPixelBudget {
 public:
  explicit KeptPixelBudget(std::size_t bytes) : left_(bytes) {}

  /// Takes `bytes` from the budget if they fit.
  bool Take(std::size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  std::size_t left_;
};

#endif  // PLENKART_IMAGE_KEPT_PIXELS_H_
