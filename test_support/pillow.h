#ifndef PLENKART_TEST_SUPPORT_PILLOW_H_
#define PLENKART_TEST_SUPPORT_PILLOW_H_

#include <string>
#include <vector>

/// True when Debian's Python has Pillow.
bool HavePillow();

/// The pixels of an image file as Pillow decodes them, converted to RGBA:
/// BGRA bytes, top row first. Empty when decoding fails.
std::string DecodeWithPillow(const std::string& path);

/// The pixels of PNG files as Pillow reads their stored samples, as BGRA
/// bytes, top row first, one string per file ("" for one it cannot decode),
/// all in one run of Python. A 16-bit grey picture, which Pillow gives as
/// 32-bit integers, keeps the high byte of each sample, and its tRNS colour
/// key (which Pillow keeps) makes that value transparent, as Pillow's own
/// reading of 16-bit colour does.
std::vector<std::string> DecodePngsWithPillow(
    const std::vector<std::string>& paths);

#endif  // PLENKART_TEST_SUPPORT_PILLOW_H_
