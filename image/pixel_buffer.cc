#include "image/pixel_buffer.h"

#include <limits>

#include "platform/failure.h"

namespace {

std::uint8_t* Checked(void* block) {
  if (block == nullptr) throw Failure(kOutOfMemory);
  return static_cast<std::uint8_t*>(block);
}

}  // namespace

std::size_t PixelBuffer::CheckedSize(std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    throw Failure(kOutOfMemory);
  }
  return static_cast<std::size_t>(size);
}

PixelBuffer PixelBuffer::Uninitialized(std::uint64_t size) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::malloc(bytes)), bytes);
}

PixelBuffer PixelBuffer::Zeroed(std::uint64_t size) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::calloc(bytes, 1)), bytes);
}
