// Feeds bytes to the loader as a cel file. Beyond "no crash": a loaded image
// holds exactly width x height x 3 bytes, top row first.

#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_dir.h"
#include "image/tga_image.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = FuzzDir() + "/cel.tga";
  WriteFuzzFile(path, data, size);
  std::unique_ptr<TTGALoader> image;
  try {
    image = TTGALoader::CreateFromFile(path);
  } catch (const Failure&) {
    return 0;
  }
  const std::uint64_t expected =
      std::uint64_t{image->Header().Width} * image->Header().Height * 3;
  if (image->PixelBytes() != expected) abort();
  if ((image->Header().ImageDescriptor & 0x20) == 0) abort();
  return 0;
}
