#ifndef PLENKART_IMAGE_PIXEL_BUFFER_H_
#define PLENKART_IMAGE_PIXEL_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

/// An owned block of pixel bytes. A failed allocation throws "Out of memory".
class PixelBuffer {
 public:
  PixelBuffer() = default;

  /// Bytes whose contents are undefined until written.
  static PixelBuffer Uninitialized(std::uint64_t size);
  /// Zero bytes; a large block comes from the system as untouched pages.
  static PixelBuffer Zeroed(std::uint64_t size);

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  PixelBuffer(std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  static std::size_t CheckedSize(std::uint64_t size);

  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

#endif  // PLENKART_IMAGE_PIXEL_BUFFER_H_
