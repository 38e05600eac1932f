// Feeds bytes to the loader as a cel file. Beyond "no crash": a loaded image
// says top row first; its pixels stand where the header puts them, inside
// the file, or are kept in full; and reading every row gives exactly the
// stored rows, turned top first.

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
  try {
    image = TTGALoader::CreateFromFile(path, budget);
  } catch (const Failure&) {
    return 0;
  }
  const TTGAHeader& header = image->Header();
  if ((header.ImageDescriptor & 0x20) == 0) abort();
  const std::uint64_t row = std::uint64_t{header.Width} * 3;
  const std::uint64_t bytes = row * header.Height;
  if (image->PixelOffset() != TGAPixelDataOffset(header)) abort();
  if (bytes == 0) return 0;
  if (image->PixelOffset() + bytes > size) abort();
  if (image->StoredBottomFirst() != ((data[17] & 0x20) == 0)) abort();

  std::string pixels(bytes, '\0');
  InputFileCache files(1);
  image->CopyRows(files, 0, header.Height,
                  reinterpret_cast<std::uint8_t*>(pixels.data()), row);
  for (std::uint64_t y = 0; y < header.Height; ++y) {
    const std::uint64_t stored =
        image->StoredBottomFirst() ? header.Height - 1 - y : y;
    if (std::memcmp(pixels.data() + y * row,
                    data + image->PixelOffset() + stored * row, row) != 0) {
      abort();
    }
  }
  return 0;
}
