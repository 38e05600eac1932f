/*
 * Walks a PNG's chunks by calls in a fixed order: Next for the length and type, Read as often as
 * wanted, then Done, before the following Next. These calls get their bytes through Take, which
 * serves small reads from a window over the file and moves the offset on. Read adds what it
 * delivers to a running CRC, which Done compares with the stored one. Everything needed to resume
 * is in the Position; the window is only a cache.
 */
#include "image/png/png_chunks.h"

#include <algorithm>
#include <cstring>

#include "image/png/png_format.h"
#include "platform/failure.h"
#include "platform/file_error.h"

namespace {

constexpr std::size_t kWindow = std::size_t{16} << 10;
// The PNG format limits a chunk's length to 2^31 - 1, although the field has 32 bits.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;

// Compares ranges directly, so the result depends on no locale and bytes above 127 are simply no
// letters.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Gives eight digits, leading zeros included: 31 becomes 0x0000001f.
std::string Hex(std::uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4)
    text += kDigits[(value >> shift) & 15];
  return text;
}

}  // namespace

void ThrowDamagedPng(const std::string& file_name, const std::string& reason) {
  throw Failure(file_name + " is a damaged PNG file !", file_name, reason);
}

PngChunkReader::PngChunkReader(EncodedBytes& bytes, std::string file_name)
    : PngChunkReader(bytes, std::move(file_name), Position()) {}

// Keeps a reference to the bytes, which must outlive the reader. The window starts empty, so the
// first small read fills it at the given position.
PngChunkReader::PngChunkReader(EncodedBytes& bytes, std::string file_name,
                               const Position& at)
    : bytes_(bytes),
      file_name_(std::move(file_name)),
      at_(at),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow)) {}

PngChunkReader::~PngChunkReader() = default;

// May go round several times. With the window over bytes 8 to 16391, a read of 8 bytes at 16388
// copies 4, refills the window from 16392 and copies the other 4.
void PngChunkReader::Take(std::uint8_t* out, std::size_t size,
                          const std::string& what) {
  while (size > 0) {
    const std::uint64_t at = at_.offset;
    if (at >= window_offset_ && at < window_offset_ + window_size_) {
      const std::size_t n = std::min<std::size_t>(
          size, static_cast<std::size_t>(window_offset_ + window_size_ - at));
      std::memcpy(out, window_.get() + (at - window_offset_), n);
      out += n;
      size -= n;
      at_.offset += n;
      continue;
    }
    std::size_t n;
    if (size >= kWindow) {  // large reads go straight to their place
      n = bytes_.Fill(at, out, size);
      out += n;
      size -= n;
      at_.offset += n;
    } else {
      // The offset stays where it is; the next round copies from the filled window and moves it
      // on.
      window_offset_ = at;
      window_size_ = n = bytes_.Fill(at, window_.get(), kWindow);
    }
    // Only a fill of no bytes counts as the end of the file; a short one just leads to another
    // round.
    if (n == 0) {
      throw Failure(
          kReadBeyondEndOfFile, file_name_,
          "the file ends within " + what + " at byte " + std::to_string(at));
    }
  }
}

const PngChunkReader::Chunk& PngChunkReader::Next() {
  std::uint8_t head[8];
  const std::uint64_t offset = at_.offset;
  Take(head, sizeof head, "a chunk's length and type, before its IEND chunk");
  Chunk chunk;
  chunk.length = GetBigEndian32(head);
  std::memcpy(chunk.type.data(), head + 4, 4);
  chunk.offset = offset;
  if (!std::all_of(chunk.type.begin(), chunk.type.end(), IsLetter)) {
    ThrowDamagedPng(file_name_, "the chunk at byte " + std::to_string(offset) +
                                    " has a type of other bytes than letters");
  }
  if (chunk.length > kLongestChunk) {
    ThrowDamagedPng(file_name_, "its " + chunk.Name() + " chunk at byte " +
                                    std::to_string(offset) + " is " +
                                    std::to_string(chunk.length) +
                                    " bytes long, more than a chunk holds");
  }
  at_.chunk = chunk;
  at_.left = chunk.length;
  // A chunk's CRC covers its type and data but not its length, so it starts with the four type
  // bytes.
  at_.crc = PngCrc(0, head + 4, 4);
  at_.inside = true;
  return at_.chunk;
}

std::size_t PngChunkReader::Read(std::uint8_t* out, std::size_t size) {
  // Stops at the end of the data, so the stored CRC is never handed out as data; once nothing is
  // left, it returns 0.
  const std::size_t n = std::min<std::size_t>(size, at_.left);
  Take(out, n, "its " + at_.chunk.Name() + " chunk");
  at_.crc = PngCrc(at_.crc, out, n);
  at_.left -= static_cast<std::uint32_t>(n);
  return n;
}

void PngChunkReader::Done() {
  // Skipped data still goes through Read, because the CRC needs those bytes as well.
  std::uint8_t skip[4096];
  while (at_.left > 0) Read(skip, sizeof skip);
  std::uint8_t stored[4];
  // Uses Take and not Read, which would add the stored CRC to the one being checked.
  Take(stored, sizeof stored, "its " + at_.chunk.Name() + " chunk's CRC");
  at_.inside = false;
  if (GetBigEndian32(stored) != at_.crc) {
    ThrowDamagedPng(file_name_, "the CRC of its " + at_.chunk.Name() +
                                    " chunk at byte " +
                                    std::to_string(at_.chunk.offset) + " is " +
                                    Hex(GetBigEndian32(stored)) +
                                    ", where its bytes give " + Hex(at_.crc));
  }
}
