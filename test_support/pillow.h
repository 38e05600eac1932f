#ifndef PLENKART_TEST_SUPPORT_PILLOW_H_
#define PLENKART_TEST_SUPPORT_PILLOW_H_

#include <string>

/// True when Debian's Python has Pillow.
bool HavePillow();

/// The pixels of an image file as Pillow decodes them, converted to RGBA:
/// BGRA bytes, top row first. Empty when decoding fails.
std::string DecodeWithPillow(const std::string& path);

#endif  // PLENKART_TEST_SUPPORT_PILLOW_H_
