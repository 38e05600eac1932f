#include "image/pixel_buffer.h"

#include <limits>

#include "platform/failure.h"

std::size_t PixelBuffer::CheckedSize(std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    throw Failure(kOutOfMemory);
  }
  return static_cast<std::size_t>(size);
}

PixelBuffer PixelBuffer::Uninitialized(std::uint64_t size) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (data == nullptr) throw Failure(kOutOfMemory);
  return PixelBuffer(data, bytes);
}

PixelBuffer PixelBuffer::Zeroed(std::uint64_t size) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  auto* data = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (data == nullptr) throw Failure(kOutOfMemory);
  return PixelBuffer(data, bytes);
}
