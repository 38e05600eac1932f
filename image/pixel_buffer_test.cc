/*
 * Checks how PixelBuffer places and sizes its bytes: buffers of a page or more must start at their
 * file offset within a 64-byte line, smaller ones need only be usable whole, and a size of zero or
 * past the address space has its own outcome. Filling each uninitialized buffer to its end lets a
 * memory checker notice a block that is too short.
 */
#include "image/pixel_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/failure.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(PixelBuffer, LinesUpWithItsFileOffsetWithinACacheLine) {
  for (std::uint64_t size : {4096u, 5000u, 1u << 20}) {
    // 4096 + 63 leaves 63 within a line, the farthest shift possible: on a block that itself
    // starts a line it uses up the whole slack.
    for (std::uint64_t offset : {0u, 18u, 23u, 64u, 4096u + 63u}) {
      PixelBuffer zeroed = PixelBuffer::Zeroed(size, offset);
      PixelBuffer raw = PixelBuffer::Uninitialized(size, offset);
      for (const PixelBuffer* buffer : {&zeroed, &raw}) {
        ASSERT_EQ(buffer->size(), size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 64,
                  offset % 64)
            << "size " << size << ", offset " << offset;
      }
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(zeroed.data()[i], 0);
      // The whole size is usable.
      std::memset(raw.data(), 0xA5, size);
    }
  }
}

TEST(PixelBuffer, SmallBuffersAreUsableWhole) {
  // 4095 is the last size below the placing threshold, so it gets no slack and the offset is
  // ignored.
  for (std::uint64_t size : {1u, 100u, 4095u}) {
    PixelBuffer zeroed = PixelBuffer::Zeroed(size, 18);
    PixelBuffer raw = PixelBuffer::Uninitialized(size, 18);
    ASSERT_EQ(zeroed.size(), size);
    ASSERT_EQ(raw.size(), size);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(zeroed.data()[i], 0);
    std::memset(raw.data(), 0xA5, size);
  }
}

TEST(PixelBuffer, EmptyOrTooLargeForMemory) {
  EXPECT_EQ(PixelBuffer::Zeroed(0, 18).data(), nullptr);
  EXPECT_EQ(PixelBuffer::Uninitialized(0, 18).size(), 0u);
  // More than any address space holds, so no allocator is even asked.
  EXPECT_THAT(
      [] {
        PixelBuffer::Uninitialized(std::numeric_limits<std::uint64_t>::max(),
                                   18);
      },
      ThrowsMessage<Failure>(StrEq("Out of memory")));
}

}  // namespace
