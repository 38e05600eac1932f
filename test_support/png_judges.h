#ifndef PLENKART_TEST_SUPPORT_PNG_JUDGES_H_
#define PLENKART_TEST_SUPPORT_PNG_JUDGES_H_

#include <functional>
#include <string>
#include <vector>

/// A PNG decoder we did not write, decoding many files at once: BGRA bytes,
/// top row first, one string per file, "" for one it cannot decode.
struct PngJudge {
  std::string name;
  std::function<std::vector<std::string>(const std::vector<std::string>&)>
      decode;
  /// Whether it reads this file's stored samples as they are; ImageMagick
  /// applies a file's gamma and colour chunks to them.
  std::function<bool(const std::string& path)> reads_stored;
};

/// Every independent PNG decoder on this machine: Free Pascal's FPReadPNG
/// wherever fpc is, Pillow and ImageMagick where installed.
std::vector<PngJudge> PngJudges();

/// Whether a PNG file holds a chunk that describes how its samples are to
/// be shown (gAMA, cHRM, sRGB, iCCP), which a decoder may apply.
bool HasColourChunks(const std::string& path);

#endif  // PLENKART_TEST_SUPPORT_PNG_JUDGES_H_
