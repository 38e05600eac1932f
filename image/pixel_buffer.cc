#include "image/pixel_buffer.h"

#include <limits>

#include "platform/failure.h"

namespace {

constexpr std::size_t kCacheLine = 64;
// A buffer smaller than a page arrives with the first read of its file, which
// goes through a buffer of its own, so placing it isn't worth the bytes.
constexpr std::size_t kPlacedFrom = 4096;

std::size_t Slack(std::size_t size) {
  return size >= kPlacedFrom ? kCacheLine - 1 : 0;
}

std::size_t CheckedSize(std::uint64_t size) {
  // Room for the slack, and far below what any allocator could give.
  if (size > std::numeric_limits<std::size_t>::max() / 2) {
    throw Failure(kOutOfMemory);
  }
  return static_cast<std::size_t>(size);
}

std::uint8_t* Checked(void* block) {
  if (block == nullptr) throw Failure(kOutOfMemory);
  return static_cast<std::uint8_t*>(block);
}

}  // namespace

PixelBuffer::PixelBuffer(std::uint8_t* block, std::size_t size,
                         std::uint64_t file_offset)
    : block_(block), data_(block), size_(size) {
  if (Slack(size) == 0) return;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  data_ += (file_offset - address) % kCacheLine;
}

PixelBuffer PixelBuffer::Uninitialized(std::uint64_t size,
                                       std::uint64_t file_offset) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::malloc(bytes + Slack(bytes))), bytes,
                     file_offset);
}

PixelBuffer PixelBuffer::Zeroed(std::uint64_t size, std::uint64_t file_offset) {
  const std::size_t bytes = CheckedSize(size);
  if (bytes == 0) return PixelBuffer();
  return PixelBuffer(Checked(std::calloc(bytes + Slack(bytes), 1)), bytes,
                     file_offset);
}
