#include "image/tga_image.h"

#include <algorithm>
#include <array>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace {

void SwapRowsInPlace(std::uint8_t* pixels, std::size_t row_bytes,
                     std::size_t rows) {
  for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes,
                     pixels + bottom * row_bytes);
  }
}

}  // namespace

std::unique_ptr<TTGALoader> TTGALoader::CreateFromFile(
    const std::string& file_name) {
  InputFile file(file_name);
  // One read brings the header and, for a small cel, all of its pixels.
  std::array<std::uint8_t, 4096> prefix;
  const std::size_t prefix_size = file.ReadUpTo(prefix.data(), prefix.size());
  if (prefix_size < kTGAHeaderSize) throw Failure(kReadBeyondEndOfFile);
  TGAHeaderBytes header_bytes;
  std::copy_n(prefix.begin(), kTGAHeaderSize, header_bytes.begin());
  TTGAHeader header = DecodeTGAHeader(header_bytes);
  if (header.ImageType != 2) {
    throw Failure(file_name + " is not a type 2 file !");
  }
  if (header.PixelDepth != 24) {
    throw Failure(file_name + " is not a 24 bit file !");
  }

  const std::uint64_t offset = TGAPixelDataOffset(header);
  const std::uint64_t pixel_bytes = TGAPixelBytes(header);
  // Check the promise of the header against the file before allocating.
  if (pixel_bytes > 0 && file.Size() && *file.Size() < offset + pixel_bytes) {
    throw Failure(kReadBeyondEndOfFile);
  }
  PixelBuffer pixels = PixelBuffer::Uninitialized(pixel_bytes, offset);
  std::size_t have = 0;
  if (offset < prefix_size) {
    have = static_cast<std::size_t>(
        std::min<std::uint64_t>(prefix_size - offset, pixel_bytes));
    std::copy_n(prefix.begin() + offset, have, pixels.data());
  }
  if (have < pixels.size()) {
    if (offset > prefix_size) file.Seek(offset);
    file.ReadExact(pixels.data() + have, pixels.size() - have);
  }

  if ((header.ImageDescriptor & kTopRowFirst) == 0) {
    header.ImageDescriptor = kTopRowFirst;
    if (pixel_bytes > 0) {
      SwapRowsInPlace(pixels.data(), std::size_t{header.Width} * 3,
                      header.Height);
    }
  }
  return std::make_unique<TTGALoader>(Key(), header, std::move(pixels));
}

std::unique_ptr<TTGALoader> TTGALoader::CreateBlank(int width, int height) {
  TTGAHeader header;
  header.ImageType = 2;
  header.Width = static_cast<std::uint16_t>(width);
  header.Height = static_cast<std::uint16_t>(height);
  header.PixelDepth = 24;
  header.ImageDescriptor = kTopRowFirst;
  PixelBuffer pixels =
      PixelBuffer::Zeroed(TGAPixelBytes(header), kTGAHeaderSize);
  return std::make_unique<TTGALoader>(Key(), header, std::move(pixels));
}

void TTGALoader::SaveToFile(const std::string& file_name) const {
  OutputFile file(file_name);
  const TGAHeaderBytes header_bytes = EncodeTGAHeader(header_);
  file.Write(header_bytes.data(), header_bytes.size());
  file.Write(pixels_.data(), pixels_.size());
  file.Commit();
}
