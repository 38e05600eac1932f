// Feeds bytes to the loader as a cel file. Beyond "no crash": a loaded image
// has the header's size, its pixels lie inside the file, and reading every
// row gives exactly the stored rows, turned top first and left to right as
// the descriptor's bits 0x20 and 0x10 say.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "image/tga_image.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = FuzzDir() + "/cel.tga";
  WriteFuzzFile(path, data, size);
  std::unique_ptr<TTGALoader> image;
  KeptPixelBudget budget(size % 2 == 0 ? 1 << 20 : 0);
  InputFileCache files(1, size % 3 == 0 ? 1 : 0);
  try {
    image = TTGALoader::CreateFromFile(path, budget, files);
  } catch (const Failure&) {
    return 0;
  }
  if (size < kTGAHeaderSize) abort();
  TGAHeaderBytes header_bytes;
  std::memcpy(header_bytes.data(), data, kTGAHeaderSize);
  const TTGAHeader header = DecodeTGAHeader(header_bytes);
  if (image->Width() != header.Width || image->Height() != header.Height) {
    abort();
  }
  const std::uint64_t row = std::uint64_t{header.Width} * 3;
  const std::uint64_t bytes = row * header.Height;
  if (bytes == 0) return 0;
  const std::uint64_t offset = TGAPixelDataOffset(header);
  if (offset + bytes > size) abort();

  std::string pixels(bytes, '\0');
  image->CopyRows(files, 0, header.Height,
                  reinterpret_cast<std::uint8_t*>(pixels.data()), row);
  const bool bottom_first = (data[17] & 0x20) == 0;
  const bool right_to_left = (data[17] & 0x10) != 0;
  for (std::uint64_t y = 0; y < header.Height; ++y) {
    const std::uint64_t stored = bottom_first ? header.Height - 1 - y : y;
    const std::uint8_t* from = data + offset + stored * row;
    for (std::uint64_t x = 0; x < header.Width; ++x) {
      const std::uint64_t stored_x = right_to_left ? header.Width - 1 - x : x;
      if (std::memcmp(pixels.data() + y * row + x * 3, from + stored_x * 3,
                      3) != 0) {
        abort();
      }
    }
  }
  return 0;
}
