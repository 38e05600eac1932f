#ifndef PLENKART_TEST_SUPPORT_IMAGE_MAGICK_H_
#define PLENKART_TEST_SUPPORT_IMAGE_MAGICK_H_

#include <string>

/// True when ImageMagick's own convert is installed.
bool HaveImageMagick();

/// The pixels of an image file as ImageMagick decodes them: BGR bytes, top
/// row first whatever the file's row order. Empty when decoding fails.
std::string DecodeToBgr(const std::string& path);

/// The same as BGRA bytes.
std::string DecodeToBgra(const std::string& path);

#endif  // PLENKART_TEST_SUPPORT_IMAGE_MAGICK_H_
