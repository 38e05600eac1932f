#include "image/tga/tga_run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/tga/tga_pixel_decoder.h"
#include "test_support/tga_fixture.h"

namespace {

// A stream's bytes from `start` in the file on, handed out at most `chunk`
// at a time however many are asked for, as a file read in pieces is; each
// read's end is noted.
class ChunkedBytes : public EncodedBytes {
 public:
  ChunkedBytes(std::string stream, std::uint64_t start, std::size_t chunk)
      : stream_(std::move(stream)), start_(start), chunk_(chunk) {}
  std::size_t Fill(std::uint64_t offset, std::uint8_t* out,
                   std::size_t size) override {
    const std::uint64_t at = offset - start_;
    if (at >= stream_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(
        {size, chunk_, static_cast<std::size_t>(stream_.size() - at)});
    std::memcpy(out, stream_.data() + at, n);
    ends.push_back(offset + n);
    read += n;
    return n;
  }
  std::vector<std::uint64_t> ends;
  std::uint64_t read = 0;

 private:
  std::string stream_;
  std::uint64_t start_;
  std::size_t chunk_;
};

// Values with runs of every length up to past a packet's 128, and raw
// stretches between: packets cross the ends of the reads.
std::string Values(std::size_t value_bytes, std::size_t count) {
  std::string values;
  for (std::size_t i = 0; values.size() < count * value_bytes; ++i) {
    const std::size_t repeat = i % 3 == 0 ? (i * 37) % 140 + 1 : 1;
    for (std::size_t r = 0; r < repeat; ++r) {
      for (std::size_t b = 0; b < value_bytes; ++b) {
        values += static_cast<char>(i * 11 + b * 5 + 1);
      }
    }
  }
  values.resize(count * value_bytes);
  return values;
}

TGAPixelFormat TrueColour(std::size_t value_bytes) {
  TGAPixelFormat format;
  format.run_length_encoded = true;
  format.stored_bytes = value_bytes;
  format.alpha_in_pixels = value_bytes == 4;
  return format;
}

// Every value of the stream comes out as stored (`Read`) and as the sheet
// pixel it stands for (`ReadPixels`), however the file is cut into reads and
// the pixels into calls.
TEST(RunLengthDecoder, EveryValueComesThroughHoweverTheFileIsCut) {
  constexpr std::uint64_t kStart = 100;
  constexpr std::size_t kCount = 3000;
  for (const std::size_t value_bytes : {1, 2, 3, 4}) {
    const std::string values = Values(value_bytes, kCount);
    const std::string stream =
        RunLengthEncoded(values, static_cast<int>(value_bytes));
    // The pixels: 24 and 32-bit values as blue, green, red (and alpha),
    // 16-bit ones as the decoder spreads them in place.
    std::string pixels(kCount * kSheetPixelBytes, '\xff');
    const TGAPixelDecoder decoder(TrueColour(value_bytes));
    if (value_bytes == 2) {
      std::memcpy(pixels.data(), values.data(), values.size());
      decoder.Expand(reinterpret_cast<std::uint8_t*>(pixels.data()), kCount);
    } else {
      for (std::size_t i = 0; i < kCount; ++i) {
        values.copy(pixels.data() + i * kSheetPixelBytes, value_bytes,
                    i * value_bytes);
      }
    }
    for (const std::size_t chunk : {1, 2, 5, 7, 1 << 20}) {
      for (const std::uint64_t piece : {1, 13, 500}) {
        SCOPED_TRACE(std::to_string(value_bytes) + " bytes, reads of " +
                     std::to_string(chunk) + ", calls of " +
                     std::to_string(piece));
        ChunkedBytes bytes(stream, kStart, chunk);
        RunLengthDecoder run_length(bytes, value_bytes, kCount, "c.tga");
        std::string got(kCount * value_bytes, '\0');
        RunLengthPosition at{kStart};
        for (std::uint64_t done = 0; done < kCount; done += piece) {
          const std::uint64_t n = std::min<std::uint64_t>(piece, kCount - done);
          run_length.Read(
              at, n,
              reinterpret_cast<std::uint8_t*>(got.data()) + done * value_bytes);
        }
        EXPECT_EQ(got, values);
        EXPECT_EQ(at.offset, kStart + stream.size());
        if (value_bytes < 2) continue;  // one byte is grey or an index
        ChunkedBytes again(stream, kStart, chunk);
        RunLengthDecoder pixel_run(again, value_bytes, kCount, "c.tga");
        std::string got_pixels(pixels.size(), '\0');
        at = RunLengthPosition{kStart};
        for (std::uint64_t done = 0; done < kCount; done += piece) {
          const std::uint64_t n = std::min<std::uint64_t>(piece, kCount - done);
          pixel_run.ReadPixels(
              at, n, decoder,
              reinterpret_cast<std::uint8_t*>(got_pixels.data()) +
                  done * kSheetPixelBytes);
        }
        EXPECT_EQ(got_pixels, pixels);
      }
    }
  }
}

// Told where the wanted values end, the decoder reads no byte past the
// bound, and about what they take in all: a band of a cel read from a mark
// costs the band's bytes, not a window's.
TEST(RunLengthDecoder, ReadsNoFurtherThanTold) {
  const std::string values = Values(3, 4000);
  const std::string stream = RunLengthEncoded(values, 3);
  // Where the stream stands after the first 1000 values, and after 1100.
  ChunkedBytes first(stream, 0, 1 << 20);
  RunLengthDecoder marking(first, 3, 4000, "c.tga");
  RunLengthPosition at{0};
  marking.Read(at, 1000, nullptr);
  const RunLengthPosition mark = at;
  marking.Read(at, 100, nullptr);
  const std::uint64_t end = at.offset;
  for (const std::uint64_t expected : {end, end - 20, end + 50}) {
    SCOPED_TRACE("expected at " + std::to_string(expected) + " of " +
                 std::to_string(end));
    ChunkedBytes bytes(stream, 0, 1 << 20);
    RunLengthDecoder run_length(bytes, 3, 4000, "c.tga");
    run_length.Expect(expected, end);
    RunLengthPosition from = mark;
    std::string got(300, '\0');
    run_length.Read(from, 100, reinterpret_cast<std::uint8_t*>(got.data()));
    EXPECT_EQ(got, values.substr(3000, 300));
    for (const std::uint64_t e : bytes.ends) EXPECT_LE(e, end);
    EXPECT_EQ(bytes.read, end - mark.offset);
  }
  // A stream that goes on past its bound (the file changed) is still read
  // whole.
  ChunkedBytes bytes(stream, 0, 1 << 20);
  RunLengthDecoder run_length(bytes, 3, 4000, "c.tga");
  run_length.Expect(10, 10);
  RunLengthPosition from{0};
  std::string got(values.size(), '\0');
  run_length.Read(from, 4000, reinterpret_cast<std::uint8_t*>(got.data()));
  EXPECT_EQ(got, values);
}

}  // namespace
