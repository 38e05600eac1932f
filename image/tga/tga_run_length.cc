/*
 * Decodes run-length packets through a window of the file that ByteAt refills on demand. Read and
 * ReadPixels hand callbacks to Walk, which parses the packets and moves the caller's
 * RunLengthPosition. Progress through the stream is kept in that position, not in the decoder, so
 * a saved copy can be resumed later.
 */
#include "image/tga/tga_run_length.h"

#include <algorithm>
#include <cstring>

#include "image/tga/tga_pixel_decoder.h"
#include "platform/failure.h"
#include "platform/file_error.h"

namespace {

// Bytes of the file read at a time, at most; and past where the bytes
// wanted were expected to end.
constexpr std::size_t kWindow = std::size_t{64} << 10;
constexpr std::size_t kPastExpected = 1024;

// `count` copies of the `N` bytes at `value` from `out` on; the end.
template <std::size_t N>
std::uint8_t* Repeat(const std::uint8_t* value, std::uint64_t count,
                     std::uint8_t* out) {
  for (std::uint64_t i = 0; i < count; ++i, out += N) {
    std::memcpy(out, value, N);
  }
  return out;
}

}  // namespace

// Holds `bytes` by reference, so it must outlive the decoder. The value size is kept within 1 to 4
// because Walk divides by it and gathers a value in four bytes.
RunLengthDecoder::RunLengthDecoder(EncodedBytes& bytes, std::size_t value_bytes,
                                   std::uint64_t total, std::string file_name)
    : bytes_(bytes),
      value_bytes_(std::clamp<std::size_t>(value_bytes, 1, 4)),
      total_(total),
      file_name_(std::move(file_name)),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow)) {}

RunLengthDecoder::~RunLengthDecoder() = default;

// With 5000 expected and a bound of 5100, offset 4000 asks for 1000 bytes, 5000 for 100, and 5100,
// past both, for 1024. The size is never 0, so an empty read in ByteAt means the end of the file.
std::size_t RunLengthDecoder::FillSize(std::uint64_t offset) const {
  std::uint64_t size = offset < expected_ ? expected_ - offset : kPastExpected;
  if (offset < bound_) size = std::min(size, bound_ - offset);
  return static_cast<std::size_t>(std::min<std::uint64_t>(size, kWindow));
}

std::uint8_t RunLengthDecoder::ByteAt(std::uint64_t offset) {
  if (offset < window_offset_ || offset >= window_offset_ + window_size_) {
    // The new window starts at the wanted byte and drops the old contents, so pointers into the
    // window last only until the next refill.
    window_offset_ = offset;
    window_size_ = bytes_.Fill(offset, window_.get(), FillSize(offset));
    if (window_size_ == 0) {
      throw Failure(kReadBeyondEndOfFile, file_name_,
                    "the run-length encoded pixels end before the picture "
                    "does");
    }
  }
  return window_[offset - window_offset_];
}

template <typename Run, typename Raw>
void RunLengthDecoder::Walk(RunLengthPosition& at, std::uint64_t count, Run run,
                            Raw raw) {
  while (count > 0) {
    if (at.left == 0) {
      const std::uint8_t header = ByteAt(at.offset++);
      // The low seven bits hold the length less one: 0x83 is a run of 4, 0x03 a raw packet of 4.
      at.left = static_cast<std::uint8_t>((header & 0x7f) + 1);
      at.repeat = (header & 0x80) != 0;
      // The whole packet is checked before any of it is handed out, even when the caller wants
      // fewer pixels.
      if (at.pixels + at.left > total_) {
        throw Failure(
            file_name_ + " has a run past the end of the picture !", file_name_,
            "a run-length packet of " + std::to_string(at.left) +
                " pixels starts at pixel " + std::to_string(at.pixels) +
                " of " + std::to_string(total_));
      }
      if (at.repeat) {
        for (std::size_t b = 0; b < value_bytes_ && b < sizeof at.value; ++b) {
          // Kept in the position, so a run cut short by `count` goes on in the next call without
          // going back in the file.
          at.value[b] = ByteAt(at.offset++);
        }
      }
    }
    const std::uint64_t n = std::min<std::uint64_t>(count, at.left);
    if (at.repeat) {
      run(at.value, n);
    } else {
      // A raw packet's values, as many at a time as the window holds whole.
      for (std::uint64_t left = n; left > 0;) {
        // Called for its refill: at.offset then lies inside the window, and the subtraction below
        // cannot wrap.
        ByteAt(at.offset);  // the window now holds the next byte
        const std::uint64_t in_window =
            (window_offset_ + window_size_ - at.offset) / value_bytes_;
        // With two bytes left of a 3-byte value, 2 / 3 is 0. The refill overwrites those two, so
        // the value is gathered apart.
        if (in_window == 0) {  // a value across the window's end
          std::uint8_t value[4];
          for (std::size_t b = 0; b < value_bytes_ && b < sizeof value; ++b) {
            value[b] = ByteAt(at.offset++);
          }
          raw(value, 1);
          --left;
          continue;
        }
        const std::uint64_t take = std::min(left, in_window);
        raw(window_.get() + (at.offset - window_offset_), take);
        at.offset += take * value_bytes_;
        left -= take;
      }
    }
    // Wanting 100 of a 128-pixel packet leaves 28 here. A failure thrown earlier can leave the
    // offset ahead of these counts, so such a position is not one to resume from.
    at.left = static_cast<std::uint8_t>(at.left - n);
    at.pixels += n;
    count -= n;
  }
}

void RunLengthDecoder::Read(RunLengthPosition& at, std::uint64_t count,
                            std::uint8_t* out) {
  // Skipping still walks the packets and pulls raw bytes through the window, so the position ends
  // up just as after a real read.
  if (out == nullptr) {
    Walk(
        at, count, [](const std::uint8_t*, std::uint64_t) {},
        [](const std::uint8_t*, std::uint64_t) {});
    return;
  }
  const std::size_t bytes = value_bytes_;
  // The callbacks hold `out` by reference and move it on, so each packet lands behind the last.
  Walk(
      at, count,
      [&](const std::uint8_t* value, std::uint64_t n) {
        switch (bytes) {
          case 1:
            std::memset(out, value[0], static_cast<std::size_t>(n));
            out += n;
            break;
          case 2:
            out = Repeat<2>(value, n, out);
            break;
          case 3:
            out = Repeat<3>(value, n, out);
            break;
          default:
            out = Repeat<4>(value, n, out);
            break;
        }
      },
      [&](const std::uint8_t* values, std::uint64_t n) {
        std::memcpy(out, values, static_cast<std::size_t>(n * bytes));
        out += n * bytes;
      });
}

void RunLengthDecoder::ReadPixels(RunLengthPosition& at, std::uint64_t count,
                                  const TGAPixelDecoder& decoder,
                                  std::uint8_t* out) {
  Walk(
      at, count,
      [&](const std::uint8_t* value, std::uint64_t n) {
        std::uint8_t pixel[kSheetPixelBytes];
        decoder.Expand(value, 1, pixel);
        out = Repeat<kSheetPixelBytes>(pixel, n, out);
      },
      [&](const std::uint8_t* values, std::uint64_t n) {
        // Expands from the window straight to `out`, as sheet pixels can need more room than the
        // stored values: 10 values of two bytes become 40 bytes.
        decoder.Expand(values, static_cast<std::size_t>(n), out);
        out += n * kSheetPixelBytes;
      });
}
