/*
 * Cels are appended unchecked, in call order, zero-sized ones included.
 */
#include "merge/strip.h"

void TStrip::AddTGA(std::unique_ptr<Cel> cel) {
  strip_images_.push_back(std::move(cel));
}
