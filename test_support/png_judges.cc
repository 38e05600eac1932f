/*
 * Gathers the installed PNG decoders behind one batch interface, each paired with a test of which
 * files it can be compared on. Two accept every file, while ImageMagick is held back from files
 * with colour chunks.
 */
#include "test_support/png_judges.h"

#include <fstream>
#include <iterator>

#include "test_support/free_pascal.h"
#include "test_support/image_magick.h"
#include "test_support/pillow.h"

bool HasColourChunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty and so gives false.
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  for (const char* chunk : {"gAMA", "cHRM", "sRGB", "iCCP"}) {
    if (bytes.find(chunk) != std::string::npos) return true;
  }
  return false;
}

std::vector<PngJudge> PngJudges() {
  const auto always = [](const std::string&) { return true; };
  std::vector<PngJudge> judges;
  if (HaveFreePascal())
    judges.push_back({"FPReadPNG", DecodeWithFPReadPNG, always});
  if (HavePillow()) judges.push_back({"Pillow", DecodePngsWithPillow, always});
  if (HaveImageMagick()) {
    judges.push_back(
        {"ImageMagick",
         [](const std::vector<std::string>& paths) {
           // ImageMagick runs once per file here; a failed one still adds its "", so results stay
           // in the order of paths.
           std::vector<std::string> pixels;
           for (const std::string& path : paths) {
             pixels.push_back(DecodeToBgra(path));
           }
           return pixels;
         },
         [](const std::string& path) { return !HasColourChunks(path); }});
  }
  return judges;
}
