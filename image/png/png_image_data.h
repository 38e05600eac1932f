#ifndef PLENKART_IMAGE_PNG_PNG_IMAGE_DATA_H_
#define PLENKART_IMAGE_PNG_PNG_IMAGE_DATA_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/png/png_chunks.h"
#include "image/png/png_format.h"

/// The image data of a PNG: the bytes of its IDAT chunks inflated and its
/// rows unfiltered, one row at a time, in the order they are stored (pass by
/// pass for an interlaced one). Only a row and the one before are held, and
/// no more is inflated than the rows asked for: a stream that would give
/// more than the picture fails at `Finish`, however much it declares.
class PngImageData {
 public:
  PngImageData(const PngHeader& header, std::string file_name);
  ~PngImageData();
  PngImageData(const PngImageData&) = delete;
  PngImageData& operator=(const PngImageData&) = delete;

  /// The next stored row, of `width` pixels, unfiltered: `RowBytes(width)`
  /// bytes, valid until the next call. `chunks` stands in the IDAT chunks'
  /// data; `first_of_pass` starts a pass, whose first row has no row above.
  const std::uint8_t* NextRow(PngChunkReader& chunks, std::uint32_t width,
                              bool first_of_pass);

  /// After the last row: the compressed stream must end there, its check
  /// value right, and the IDAT chunks with it. Leaves `chunks` at the chunk
  /// after them, its data not yet read.
  void Finish(PngChunkReader& chunks);

 private:
  // Inflates into `out` until it is full; false where the stream ended.
  bool Inflate(PngChunkReader& chunks, std::uint8_t* out, std::size_t size);
  // More input from the IDAT chunks; false after the last one.
  bool Refill(PngChunkReader& chunks);

  struct Stream;
  PngHeader header_;
  std::string file_name_;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<std::uint8_t[]> rows_;  // two rows, each after its filter
  std::size_t row_bytes_;                 // of the widest row, with the filter
  bool current_second_ = false;           // which of the two is the current
  bool chunks_ended_ = false;             // the chunk after the IDATs is read
};

#endif  // PLENKART_IMAGE_PNG_PNG_IMAGE_DATA_H_
