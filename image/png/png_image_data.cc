/*
 * Inflates a PNG's IDAT data row by row and undoes each row's filter. NextRow asks Inflate for
 * exactly one row, and Inflate calls Refill whenever zlib has used up its input, so chunk borders
 * may fall anywhere in a row. Two row buffers swap roles, the last row returned serving as the row
 * above the next. Finish comes once, after the last row, and checks that stream and chunks end
 * together.
 */
#include "image/png/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image/png/png_filters.h"
#include "platform/failure.h"

namespace {

constexpr std::size_t kInput = std::size_t{16} << 10;

}  // namespace

struct PngImageData::Stream {
  z_stream z{};
  bool started = false;
  bool ended = false;  // the compressed stream is at its end
  std::uint8_t input[kInput];

  ~Stream() {
    // False when inflateInit failed and the constructor threw, leaving no zlib state to free.
    if (started) inflateEnd(&z);
  }
};

PngImageData::PngImageData(const PngHeader& header, std::string file_name)
    : header_(header),
      file_name_(std::move(file_name)),
      stream_(std::make_unique<Stream>()),
      row_bytes_(static_cast<std::size_t>(header.RowBytes(header.width)) + 1) {
  if (inflateInit(&stream_->z) != Z_OK) throw std::bad_alloc();
  stream_->started = true;
  // Allocated here because `rows_` is declared before `row_bytes_`, and so would be initialised
  // before the size is known.
  rows_ = std::make_unique<std::uint8_t[]>(2 * row_bytes_);
}

PngImageData::~PngImageData() = default;

bool PngImageData::Refill(PngChunkReader& chunks) {
  if (chunks_ended_) return false;
  for (;;) {
    // Overwrites the whole buffer, so Refill may be called only when `avail_in` is 0. A read of 0
    // bytes ends the chunk, and empty IDAT chunks are passed over by the loop.
    const std::size_t n = chunks.Read(stream_->input, kInput);
    if (n > 0) {
      stream_->z.next_in = stream_->input;
      stream_->z.avail_in = static_cast<uInt>(n);
      return true;
    }
    chunks.Done();
    if (!chunks.Next().Is("IDAT")) {
      chunks_ended_ = true;
      return false;
    }
  }
}

bool PngImageData::Inflate(PngChunkReader& chunks, std::uint8_t* out,
                           std::size_t size) {
  z_stream& z = stream_->z;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(size);
  while (z.avail_out > 0) {
    // Tested before refilling, so that no chunk is read past the stream's end. A stream ending
    // just as `out` fills still returns true; the next call gives false.
    if (stream_->ended) return false;
    if (z.avail_in == 0 && !Refill(chunks)) {
      throw Failure(file_name_ + " has damaged image data !", file_name_,
                    "its IDAT chunks end before its compressed image data "
                    "does, at its " +
                        chunks.Current().Name() + " chunk");
    }
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      stream_->ended = true;
    } else if (result == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      throw Failure(file_name_ + " has damaged image data !", file_name_,
                    std::string("its compressed image data (IDAT) is "
                                "damaged: ") +
                        (z.msg != nullptr ? z.msg : "zlib error"));
    }
  }
  return true;
}

const std::uint8_t* PngImageData::NextRow(PngChunkReader& chunks,
                                          std::uint32_t width,
                                          bool first_of_pass) {
  const std::size_t length = static_cast<std::size_t>(header_.RowBytes(width));
  // For rows of 30 bytes `row_bytes_` is 31: the first call fills offset 0 with its prior at 31,
  // the second the reverse.
  std::uint8_t* prior = rows_.get() + (current_second_ ? 0 : row_bytes_);
  std::uint8_t* row = rows_.get() + (current_second_ ? row_bytes_ : 0);
  current_second_ = !current_second_;
  if (first_of_pass) std::memset(prior, 0, row_bytes_);
  if (!Inflate(chunks, row, length + 1)) {
    throw Failure(file_name_ + " has damaged image data !", file_name_,
                  "its compressed image data (IDAT) ends before its picture "
                  "does");
  }
  if (!UnfilterRow(row[0], row + 1, prior + 1, length,
                   header_.FilterDistance())) {
    throw Failure(file_name_ + " has damaged image data !", file_name_,
                  "a row of its image data has filter type " +
                      std::to_string(row[0]) + ", where a PNG has 0 to 4");
  }
  return row + 1;
}

void PngImageData::Finish(PngChunkReader& chunks) {
  const auto too_much = [&] {
    throw Failure(file_name_ + " has damaged image data !", file_name_,
                  "its image data (IDAT) holds more than its picture");
  };
  // Nothing more may come out, and the stream must end.
  std::uint8_t extra;
  // The last row can be complete while zlib has yet to read the check value. Asking for one more
  // byte makes it do so, and inflates at most that byte of any excess.
  while (!stream_->ended) {
    if (Inflate(chunks, &extra, 1)) too_much();
  }
  // Bytes left in the buffer lie after the stream's end. Refill then returns true only if more
  // IDAT bytes follow, and otherwise leaves `chunks` at the next chunk.
  if (stream_->z.avail_in > 0) too_much();
  while (Refill(chunks)) too_much();
}
