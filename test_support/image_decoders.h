#ifndef PLENKART_TEST_SUPPORT_IMAGE_DECODERS_H_
#define PLENKART_TEST_SUPPORT_IMAGE_DECODERS_H_

#include <functional>
#include <string>
#include <vector>

/// A TGA decoder we did not write: `decode` gives a file's pixels as BGR
/// bytes, top row first, or "" when it cannot decode the file.
struct ImageDecoder {
  std::string name;
  std::function<std::string(const std::string& path)> decode;
  /// Whether it honours the descriptor's right-to-left bit (0x10).
  bool right_to_left;
};

/// Every independent decoder on this machine: Free Pascal's FPReadTGA
/// wherever fpc is, ImageMagick as a second judge where it is installed.
std::vector<ImageDecoder> IndependentDecoders();

#endif  // PLENKART_TEST_SUPPORT_IMAGE_DECODERS_H_
