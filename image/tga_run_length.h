#ifndef PLENKART_IMAGE_TGA_RUN_LENGTH_H_
#define PLENKART_IMAGE_TGA_RUN_LENGTH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/cel_bytes.h"

/// Where a run-length encoded stream of pixel values stands after some of
/// its pixels: enough to go on from there, in a later band, without keeping
/// any pixel.
struct RunLengthPosition {
  std::uint64_t offset = 0;  // of the next packet's byte in the file
  std::uint64_t pixels = 0;  // decoded before this position
  std::uint8_t left = 0;     // pixels left of the current packet
  bool repeat = false;       // the current packet repeats `value`
  std::uint8_t value[4] = {};
};

/// Decodes a TGA's run-length encoded pixel values: packets of 1 to 128
/// values, a run packet repeating one value, a raw packet holding its
/// values; a packet may go on across the end of a row. Values are copied as
/// stored, `value_bytes` each.
class RunLengthDecoder {
 public:
  /// `total` pixels make the picture; `file_name` names the file in
  /// failures.
  RunLengthDecoder(EncodedBytes& bytes, std::size_t value_bytes,
                   std::uint64_t total, std::string file_name);
  ~RunLengthDecoder();
  RunLengthDecoder(const RunLengthDecoder&) = delete;
  RunLengthDecoder& operator=(const RunLengthDecoder&) = delete;

  /// Decodes the next `count` pixel values from `at` into `out` (skips them
  /// where `out` is null) and moves `at` past them. A packet that runs past
  /// the picture fails with "FILE has a run past the end of the picture !",
  /// a stream that ends before its pixels with "Read beyond end of file".
  void Read(RunLengthPosition& at, std::uint64_t count, std::uint8_t* out);

 private:
  // The byte at `offset`, through a window of the file.
  std::uint8_t ByteAt(std::uint64_t offset);

  EncodedBytes& bytes_;
  std::size_t value_bytes_;
  std::uint64_t total_;
  std::string file_name_;
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
};

#endif  // PLENKART_IMAGE_TGA_RUN_LENGTH_H_
