#include "merge/strip.h"

#include <algorithm>

void TStrip::AddTGA(std::unique_ptr<Cel> cel) {
  strip_images_.push_back(std::move(cel));
}

void TStrip::CalculateArea() {
  width_ = 0;
  height_ = 0;
  for (const auto& cel : strip_images_) {
    width_ += cel->Width();
    height_ = std::max<std::int64_t>(height_, cel->Height());
  }
}
