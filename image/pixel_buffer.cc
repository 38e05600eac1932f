#include "image/pixel_buffer.h"

#include <limits>

#include "platform/failure.h"

namespace {

constexpr std::size_t kCacheLine = 64;

std::size_t CheckedSize(std::uint64_t size) {
  // Room for the placement, and far below what any allocator could give.
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    throw Failure(kOutOfMemory);
  }
  return static_cast<std::size_t>(size) + kCacheLine - 1;
}

std::uint8_t* Checked(void* block) {
  if (block == nullptr) throw Failure(kOutOfMemory);
  return static_cast<std::uint8_t*>(block);
}

}  // namespace

PixelBuffer::PixelBuffer(std::uint8_t* block, std::size_t size,
                         std::uint64_t file_offset)
    : block_(block), size_(size) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::size_t step = (file_offset - address) % kCacheLine;
  data_ = block + step;
}

PixelBuffer PixelBuffer::Uninitialized(std::uint64_t size,
                                       std::uint64_t file_offset) {
  if (size == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::malloc(CheckedSize(size))),
                     static_cast<std::size_t>(size), file_offset);
}

PixelBuffer PixelBuffer::Zeroed(std::uint64_t size, std::uint64_t file_offset) {
  if (size == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::calloc(CheckedSize(size), 1)),
                     static_cast<std::size_t>(size), file_offset);
}
