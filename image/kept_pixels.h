#ifndef PLENKART_IMAGE_KEPT_PIXELS_H_
#define PLENKART_IMAGE_KEPT_PIXELS_H_

#include <algorithm>
#include <cstddef>

/// How many bytes of small cels' pixels may stay in memory from their load
/// to the save, all cels together. What does not fit is read again from the
/// file when the merged image is written.
///
/// Besides its fixed bytes, the budget may grow by a share for each cel that
/// asks, up to a most: a merge of many tiny cels then keeps them all, where
/// reading them again would open every file twice, while the memory stays
/// within the most whatever the count.
class KeptPixelBudget {
 public:
  /// A fixed budget.
  KeptPixelBudget(std::size_t bytes) : KeptPixelBudget(bytes, 0, bytes) {}
  KeptPixelBudget(std::size_t fixed_bytes, std::size_t per_cel,
                  std::size_t most)
      : left_(fixed_bytes),
        share_(per_cel),
        shares_left_(most > fixed_bytes ? most - fixed_bytes : 0) {}

  /// Takes `bytes` from the budget if they fit, after the share that the
  /// asking cel brings.
  bool Take(std::size_t bytes) {
    const std::size_t share = std::min(share_, shares_left_);
    shares_left_ -= share;
    left_ += share;
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  std::size_t left_;
  std::size_t share_;
  std::size_t shares_left_;
};

#endif  // PLENKART_IMAGE_KEPT_PIXELS_H_
