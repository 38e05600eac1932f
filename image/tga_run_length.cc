/*
 * Decodes run-length packets through a window on the encoded bytes that is refilled on demand.
 * Progress lives in the caller's `RunLengthPosition`, so `Read` can stop inside a packet and a
 * later call goes on from there. The window is only a cache shared by those calls.
 */
#include "image/tga_run_length.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_error.h"

namespace {

// Bytes of the file read at a time.
constexpr std::size_t kWindow = std::size_t{64} << 10;

}  // namespace

// Values are capped at 4 bytes, the room in `RunLengthPosition::value`. The window starts empty,
// so the first `ByteAt` fills it.
RunLengthDecoder::RunLengthDecoder(EncodedBytes& bytes, std::size_t value_bytes,
                                   std::uint64_t total, std::string file_name)
    : bytes_(bytes),
      value_bytes_(std::min<std::size_t>(value_bytes, 4)),
      total_(total),
      file_name_(std::move(file_name)),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow)) {}

RunLengthDecoder::~RunLengthDecoder() = default;

std::uint8_t RunLengthDecoder::ByteAt(std::uint64_t offset) {
  if (offset < window_offset_ || offset >= window_offset_ + window_size_) {
    window_offset_ = offset;
    // A short fill is fine; only one that brings no byte at all means the stream has ended.
    window_size_ = bytes_.Fill(offset, window_.get(), kWindow);
    if (window_size_ == 0) {
      throw Failure(kReadBeyondEndOfFile, file_name_,
                    "the run-length encoded pixels end before the picture "
                    "does");
    }
  }
  return window_[offset - window_offset_];
}

void RunLengthDecoder::Read(RunLengthPosition& at, std::uint64_t count,
                            std::uint8_t* out) {
  while (count > 0) {
    if (at.left == 0) {
      const std::uint8_t header = ByteAt(at.offset++);
      // The low seven bits hold the count less one: 0x82 is a run of 3 pixels, 0x02 a raw packet
      // of 3.
      at.left = static_cast<std::uint8_t>((header & 0x7f) + 1);
      at.repeat = (header & 0x80) != 0;
      // Tested before any of the packet is written: with 6 pixels in all, a packet of 3 starting
      // at pixel 4 fails.
      if (at.pixels + at.left > total_) {
        throw Failure(
            file_name_ + " has a run past the end of the picture !", file_name_,
            "a run-length packet of " + std::to_string(at.left) +
                " pixels starts at pixel " + std::to_string(at.pixels) +
                " of " + std::to_string(total_));
      }
      if (at.repeat) {
        for (std::size_t b = 0; b < value_bytes_ && b < sizeof at.value; ++b) {
          at.value[b] = ByteAt(at.offset++);
        }
      }
    }
    const std::uint64_t n = std::min<std::uint64_t>(count, at.left);
    if (at.repeat) {
      for (std::uint64_t i = 0; out != nullptr && i < n; ++i) {
        std::memcpy(out, at.value, value_bytes_);
        out += value_bytes_;
      }
    } else {
      // A raw packet's values, as many at a time as the window holds.
      for (std::uint64_t left = n * value_bytes_; left > 0;) {
        // Also ensures `in_window` is at least 1, so each pass moves on. Skipped values go through
        // here too, so a truncated raw packet fails even when `out` is null.
        ByteAt(at.offset);  // the window now holds the next byte
        const std::uint64_t in_window =
            window_offset_ + window_size_ - at.offset;
        const std::size_t take =
            static_cast<std::size_t>(std::min(left, in_window));
        if (out != nullptr) {
          std::memcpy(out, window_.get() + (at.offset - window_offset_), take);
          out += take;
        }
        at.offset += take;
        left -= take;
      }
    }
    at.left = static_cast<std::uint8_t>(at.left - n);
    at.pixels += n;
    count -= n;
  }
}
