/*
 * Builds the list afresh on each call, Free Pascal first, and leaves out a decoder whose check
 * fails, so the list can be empty.
 */
#include "test_support/image_decoders.h"

#include "test_support/free_pascal.h"
#include "test_support/image_magick.h"

std::vector<ImageDecoder> IndependentDecoders() {
  std::vector<ImageDecoder> decoders;
  if (HaveFreePascal()) {
    decoders.push_back(
        {"FPReadTGA",
         [](const std::string& path) { return DecodeWithFPReadTGA(path); },
         false});
  }
  // With -auto-orient.
  if (HaveImageMagick()) {
    decoders.push_back({"ImageMagick", DecodeToBgr, true});
  }
  return decoders;
}
