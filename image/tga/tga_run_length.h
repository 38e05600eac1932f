#ifndef PLENKART_IMAGE_TGA_TGA_RUN_LENGTH_H_
#define PLENKART_IMAGE_TGA_TGA_RUN_LENGTH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/cel_bytes.h"

class TGAPixelDecoder;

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

  /// As `Read`, but puts each value at `out` as the sheet pixel `decoder`
  /// makes of it: a run's value is decoded once.
  void ReadPixels(RunLengthPosition& at, std::uint64_t count,
                  const TGAPixelDecoder& decoder, std::uint8_t* out);

  /// Where the bytes wanted from here on are expected to end, and where
  /// they end at the latest, as the marks of an earlier decoding tell: the
  /// file is read as far as `expected` in one go, then a little at a time,
  /// and never past `bound`. Only a guide: a stream that differs from the
  /// one marked is read as far as it goes.
  void Expect(std::uint64_t expected, std::uint64_t bound) {
    expected_ = expected;
    bound_ = bound;
  }

 private:
  // Decodes `count` values from `at` on, calling `run(value, n)` for n
  // repeats of one value and `raw(values, n)` for n values in a row.
  template <typename Run, typename Raw>
  void Walk(RunLengthPosition& at, std::uint64_t count, Run run, Raw raw);
  // The byte at `offset`, through a window of the file.
  std::uint8_t ByteAt(std::uint64_t offset);
  // How many bytes from `offset` the next read of the file asks for.
  std::size_t FillSize(std::uint64_t offset) const;

  EncodedBytes& bytes_;
  std::size_t value_bytes_;
  std::uint64_t total_;
  std::string file_name_;
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
  std::uint64_t expected_ = UINT64_MAX;
  std::uint64_t bound_ = UINT64_MAX;
};

#endif  // PLENKART_IMAGE_TGA_TGA_RUN_LENGTH_H_
