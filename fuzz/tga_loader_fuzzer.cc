// Feeds bytes to the loader as a cel file, for both sheets. Beyond "no
// crash":
// - for the 24-bit sheet, a loaded image has the header's size, its pixels
//   lie inside the file, and reading every row gives exactly the stored
//   rows, turned top first and left to right as the descriptor's bits 0x20
//   and 0x10 say;
// - for the 32-bit sheet, the loader takes a file exactly when a plain
//   decoder written here, from the whole file in memory, can decode it, and
//   its rows, read in bands of a size the input picks, are the plain
//   decoder's pixels.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_dir.h"
#include "image/cel_loader.h"
#include "image/png/png_format.h"
#include "image/tga_header.h"
#include "platform/failure.h"

namespace {

unsigned Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

std::uint8_t Five(unsigned v) {
  return static_cast<std::uint8_t>((v & 31) * 255 / 31);
}

// One stored value as blue, green, red, alpha.
void Pixel(const std::uint8_t* v, int bytes, bool grey, bool alpha_bit,
           std::uint8_t* out) {
  if (grey) {
    out[0] = out[1] = out[2] = v[0];
    out[3] = bytes == 2 ? v[1] : 255;
  } else if (bytes == 2) {
    const unsigned x = Get16(v);
    out[0] = Five(x);
    out[1] = Five(x >> 5);
    out[2] = Five(x >> 10);
    out[3] = (alpha_bit && !(x & 0x8000)) ? 0 : 255;
  } else {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    out[3] = bytes == 4 ? v[3] : 255;
  }
}

// Whether a TGA 2.0 file's extension area says its pixels' alpha bits are
// no alpha (attributes type 0 to 2): the area must hold that byte and stand
// before the footer.
bool AlphaIgnored(const std::uint8_t* d, std::size_t size) {
  if (size < 26 || std::memcmp(d + size - 18, "TRUEVISION-XFILE.", 18) != 0) {
    return false;
  }
  const std::size_t area =
      Get16(d + size - 26) | (std::size_t(Get16(d + size - 24)) << 16);
  if (area == 0 || area + 495 > size - 26 || Get16(d + area) < 495)
    return false;
  return d[area + 494] <= 2;
}

// Pixels past which the plain decoder does not hold a picture whole.
constexpr std::size_t kLargest = std::size_t{16} << 20;

// The whole picture, top row first and left to right, or none where the
// file is no picture the 32-bit sheet takes; `large` where it is one too
// large to hold here.
std::optional<std::vector<std::uint8_t>> PlainDecode(const std::uint8_t* d,
                                                     std::size_t size,
                                                     bool* large) {
  if (size < 18) return std::nullopt;
  const int id = d[0], cmap = d[1], type = d[2];
  const unsigned first = Get16(d + 3), length = Get16(d + 5);
  const int entry = d[7];
  const unsigned w = Get16(d + 12), h = Get16(d + 14);
  const int depth = d[16], desc = d[17];
  if (cmap > 1) return std::nullopt;
  const int kind = type & 7;
  const bool rle = type >= 9;
  if (!(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 ||
        type == 11)) {
    return std::nullopt;
  }
  const auto entry_size_ok = [](int b) {
    return b == 15 || b == 16 || b == 24 || b == 32;
  };
  int bytes = 0;
  bool alpha_bit = false;
  if (kind == 2) {
    if (!entry_size_ok(depth)) return std::nullopt;
    bytes = (depth + 7) / 8;
    alpha_bit = depth == 16 && (desc & 15) == 1;
  } else if (kind == 3) {
    if (depth != 8 && depth != 16) return std::nullopt;
    bytes = depth / 8;
  } else {
    if (depth != 8 || cmap != 1 || !entry_size_ok(entry)) return std::nullopt;
    bytes = 1;  // an index: its entries carry no alpha bit
  }
  const bool opaque =
      kind == 2 && (depth == 32 || alpha_bit) && AlphaIgnored(d, size);
  if (opaque) alpha_bit = false;
  const std::size_t map_bytes =
      cmap == 1 ? std::size_t(length) * ((entry + 7) / 8) : 0;
  std::size_t at = 18 + std::size_t(id) + map_bytes;
  const std::size_t count = std::size_t(w) * h;
  if (count > kLargest) {
    *large = true;
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(count * 4);
  if (count == 0) return out;
  // The stored values, in file order.
  std::vector<std::uint8_t> values(count * bytes);
  if (!rle) {
    if (at > size || size - at < values.size()) return std::nullopt;
    std::memcpy(values.data(), d + at, values.size());
  } else {
    std::size_t n = 0;
    while (n < count) {
      if (at >= size) return std::nullopt;
      const int header = d[at++];
      const std::size_t packet = (header & 0x7f) + 1;
      if (n + packet > count) return std::nullopt;
      if (header & 0x80) {
        if (size - at < std::size_t(bytes)) return std::nullopt;
        for (std::size_t i = 0; i < packet; ++i) {
          std::memcpy(&values[(n + i) * bytes], d + at, bytes);
        }
        at += bytes;
      } else {
        if (size - at < packet * bytes) return std::nullopt;
        std::memcpy(&values[n * bytes], d + at, packet * bytes);
        at += packet * bytes;
      }
      n += packet;
    }
  }
  const std::uint8_t* map = d + 18 + id;
  const int entry_bytes = (entry + 7) / 8;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t stored_row = i / w, stored_col = i % w;
    const std::size_t row = (desc & 0x20) ? stored_row : h - 1 - stored_row;
    const std::size_t col = (desc & 0x10) ? w - 1 - stored_col : stored_col;
    std::uint8_t* o = &out[(row * w + col) * 4];
    const std::uint8_t* v = &values[i * bytes];
    if (kind == 1) {
      if (v[0] < first || v[0] - first >= length) return std::nullopt;
      Pixel(map + (v[0] - first) * entry_bytes, entry_bytes, false, alpha_bit,
            o);
    } else {
      Pixel(v, bytes, kind == 3, alpha_bit, o);
      if (opaque) o[3] = 255;
    }
  }
  return out;
}

void CheckTwentyFourBit(const std::string& path, const std::uint8_t* data,
                        std::size_t size) {
  std::unique_ptr<Cel> image;
  CelSources files(size % 2 == 0 ? 1 << 20 : 0, 1, size % 3 == 0 ? 1 : 0);
  try {
    image = LoadCel(path, kPlainCels, files);
  } catch (const Failure&) {
    return;
  }
  if (size < kTGAHeaderSize) abort();
  TGAHeaderBytes header_bytes;
  std::memcpy(header_bytes.data(), data, kTGAHeaderSize);
  const TTGAHeader header = DecodeTGAHeader(header_bytes);
  if (image->Width() != header.Width || image->Height() != header.Height) {
    abort();
  }
  const std::uint64_t row = std::uint64_t{header.Width} * 3;
  const std::uint64_t bytes = row * header.Height;
  if (bytes == 0) return;
  const std::uint64_t offset = TGAPixelDataOffset(header);
  if (offset + bytes > size) abort();

  std::string pixels(bytes, '\0');
  image->CopyRows(files, 0, header.Height,
                  reinterpret_cast<std::uint8_t*>(pixels.data()), row);
  const bool bottom_first = (data[17] & 0x20) == 0;
  const bool right_to_left = (data[17] & 0x10) != 0;
  for (std::uint64_t y = 0; y < header.Height; ++y) {
    const std::uint64_t stored = bottom_first ? header.Height - 1 - y : y;
    const std::uint8_t* from = data + offset + stored * row;
    for (std::uint64_t x = 0; x < header.Width; ++x) {
      const std::uint64_t stored_x = right_to_left ? header.Width - 1 - x : x;
      if (std::memcmp(pixels.data() + y * row + x * 3, from + stored_x * 3,
                      3) != 0) {
        abort();
      }
    }
  }
}

void CheckThirtyTwoBit(const std::string& path, const std::uint8_t* data,
                       std::size_t size) {
  bool large = false;
  const std::optional<std::vector<std::uint8_t>> plain =
      PlainDecode(data, size, &large);
  std::unique_ptr<Cel> image;
  CelSources files(size % 2 == 0 ? 1 << 20 : 0, 1);
  try {
    image = LoadCel(path, kAlphaCels, files);
  } catch (const Failure&) {
    if (plain) abort();  // refused what the plain decoder takes
    return;
  }
  // A large picture the loader takes is only read, as the save would.
  if (large) {
    std::vector<std::uint8_t> row(std::size_t(image->Width()) * 4);
    for (int y = 0; y < std::min(image->Height(), 64); ++y) {
      image->CopyRows(files, y, 1, row.data(), row.size());
    }
    return;
  }
  if (!plain) abort();  // took what the plain decoder refuses
  const int w = image->Width(), h = image->Height();
  if (plain->size() != std::size_t(w) * h * 4) abort();
  if (plain->empty()) return;
  // Bands of 1 to 16 rows, as the input's last byte picks.
  const int band = 1 + data[size - 1] % 16;
  std::vector<std::uint8_t> rows(plain->size());
  const std::size_t row_bytes = std::size_t(w) * 4;
  for (int top = 0; top < h; top += band) {
    const int count = std::min(band, h - top);
    image->CopyRows(files, top, count, rows.data() + top * row_bytes,
                    row_bytes);
  }
  if (rows != *plain) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = FuzzDir() + "/cel.tga";
  // A PNG is the PNG decoder's fuzz target's.
  if (LooksLikePng({data, size})) return 0;
  WriteFuzzFile(path, data, size);
  CheckTwentyFourBit(path, data, size);
  CheckThirtyTwoBit(path, data, size);
  return 0;
}
