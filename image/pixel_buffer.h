#ifndef PLENKART_IMAGE_PIXEL_BUFFER_H_
#define PLENKART_IMAGE_PIXEL_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

/// An owned block of pixel bytes. A failed allocation throws "Out of memory".
///
/// `file_offset` is where in a file the bytes will be read from or written
/// to. A buffer of a page or more is placed at the same offset within a cache
/// line, so that the system copies between the file's pages and the buffer
/// line by line; out of step, that copy runs at about two thirds of the speed.
class PixelBuffer {
 public:
  PixelBuffer() = default;

  /// Bytes whose contents are undefined until written.
  static PixelBuffer Uninitialized(std::uint64_t size,
                                   std::uint64_t file_offset);
  /// Zero bytes; a large block comes from the system as untouched pages.
  static PixelBuffer Zeroed(std::uint64_t size, std::uint64_t file_offset);

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  PixelBuffer(std::uint8_t* block, std::size_t size, std::uint64_t file_offset);

  std::unique_ptr<std::uint8_t, Free> block_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

#endif  // PLENKART_IMAGE_PIXEL_BUFFER_H_
