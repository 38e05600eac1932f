// Feeds bytes to the PNG cel decoder as a cel file. Beyond "no crash":
// whatever loads is read band by band, in bands of a height the input picks,
// with its pixels kept, decoded again from the file (with a decoding state
// kept between bands or none) or from the scratch file, and must equal a
// plain whole-picture decode written here: the IDAT chunks' data inflated at
// once, every row unfiltered pass by pass, the passes put together, and each
// sample made a pixel.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_dir.h"
#include "image/cel_loader.h"
#include "image/png/png_format.h"
#include "platform/failure.h"

namespace {

std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[2]} << 8 | p[3];
}

// Pictures past which the plain decoder does not hold them whole.
constexpr std::uint64_t kLargest = std::uint64_t{4} << 20;

struct Plain {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  std::string palette, trns, data;
};

// The header, palette, transparency and image data as the file holds them;
// none where its chunks cannot be walked.
std::optional<Plain> Chunks(const std::uint8_t* d, std::size_t size) {
  Plain p;
  bool header = false;
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::uint32_t length = Big32(d + at);
    if (length > size - at - 12) return std::nullopt;
    const std::string type(reinterpret_cast<const char*>(d + at + 4), 4);
    const auto* body = reinterpret_cast<const char*>(d + at + 8);
    if (type == "IHDR" && length == 13) {
      p.width = Big32(d + at + 8);
      p.height = Big32(d + at + 12);
      p.depth = d[at + 16];
      p.colour = d[at + 17];
      p.interlace = d[at + 20];
      header = true;
    } else if (type == "PLTE") {
      p.palette.assign(body, length);
    } else if (type == "tRNS") {
      p.trns.assign(body, length);
    } else if (type == "IDAT") {
      p.data.append(body, length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header) return std::nullopt;
  return p;
}

int Channels(int colour) {
  return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
}

int PaethOf(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Sample `i` of a row of samples `depth` bits each.
unsigned Sample(const std::uint8_t* row, std::size_t i, int depth) {
  if (depth == 16) return (row[i * 2] << 8) | row[i * 2 + 1];
  if (depth == 8) return row[i];
  const std::size_t bit = i * depth;
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// The picture as blue, green, red and alpha bytes, or none where it is
// larger than this decoder holds.
std::optional<std::vector<std::uint8_t>> PlainDecode(const Plain& p) {
  if (std::uint64_t{p.width} * p.height > kLargest) return std::nullopt;
  const int channels = Channels(p.colour);
  const int bits = channels * p.depth;
  const std::size_t distance = std::max(1, bits / 8);
  static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                    {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                    {0, 1, 1, 2}};
  static const int kWhole[1][4] = {{0, 0, 1, 1}};
  const int(*passes)[4] = p.interlace ? kPasses : kWhole;
  const int pass_count = p.interlace ? 7 : 1;
  std::size_t stored = 0;
  for (int k = 0; k < pass_count; ++k) {
    const std::uint32_t pw =
        p.width > std::uint32_t(passes[k][0])
            ? (p.width - passes[k][0] + passes[k][2] - 1) / passes[k][2]
            : 0;
    const std::uint32_t ph =
        p.height > std::uint32_t(passes[k][1])
            ? (p.height - passes[k][1] + passes[k][3] - 1) / passes[k][3]
            : 0;
    if (pw > 0) stored += ph * (1 + (std::size_t(pw) * bits + 7) / 8);
  }
  std::vector<std::uint8_t> raw(stored);
  uLongf got = static_cast<uLongf>(raw.size());
  uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(p.data.data()),
             static_cast<uLong>(p.data.size()));
  std::vector<std::uint8_t> out(std::size_t(p.width) * p.height * 4);
  std::size_t at = 0;
  for (int k = 0; k < pass_count; ++k) {
    const int x0 = passes[k][0], y0 = passes[k][1], dx = passes[k][2],
              dy = passes[k][3];
    const std::uint32_t pw =
        p.width > std::uint32_t(x0) ? (p.width - x0 + dx - 1) / dx : 0;
    const std::uint32_t ph =
        p.height > std::uint32_t(y0) ? (p.height - y0 + dy - 1) / dy : 0;
    if (pw == 0) continue;
    const std::size_t length = (std::size_t(pw) * bits + 7) / 8;
    std::vector<std::uint8_t> prior(length, 0);
    for (std::uint32_t r = 0; r < ph; ++r) {
      const int filter = raw[at];
      std::uint8_t* row = &raw[at + 1];
      for (std::size_t i = 0; i < length; ++i) {
        const int a = i >= distance ? row[i - distance] : 0;
        const int b = prior[i];
        const int c = i >= distance ? prior[i - distance] : 0;
        const int add = filter == 1   ? a
                        : filter == 2 ? b
                        : filter == 3 ? (a + b) / 2
                        : filter == 4 ? PaethOf(a, b, c)
                                      : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + add);
      }
      for (std::uint32_t x = 0; x < pw; ++x) {
        std::uint8_t* o =
            &out[((std::size_t(y0) + std::size_t(r) * dy) * p.width + x0 +
                  std::size_t(x) * dx) *
                 4];
        unsigned s[4];
        for (int ch = 0; ch < channels; ++ch) {
          s[ch] = Sample(row, std::size_t(x) * channels + ch, p.depth);
        }
        const auto eight = [&](unsigned v) {
          return static_cast<std::uint8_t>(
              p.depth == 16  ? v >> 8
              : p.depth == 8 ? v
                             : v * 255 / ((1u << p.depth) - 1));
        };
        const auto key = [&](int i) {
          return unsigned(std::uint8_t(p.trns[i * 2]) << 8 |
                          std::uint8_t(p.trns[i * 2 + 1]));
        };
        if (p.colour == 3) {
          const std::size_t e = s[0];
          o[2] = static_cast<std::uint8_t>(p.palette[e * 3]);
          o[1] = static_cast<std::uint8_t>(p.palette[e * 3 + 1]);
          o[0] = static_cast<std::uint8_t>(p.palette[e * 3 + 2]);
          o[3] = e < p.trns.size() ? static_cast<std::uint8_t>(p.trns[e]) : 255;
        } else if (p.colour == 0 || p.colour == 4) {
          o[0] = o[1] = o[2] = eight(s[0]);
          o[3] = p.colour == 4                          ? eight(s[1])
                 : p.trns.size() == 2 && s[0] == key(0) ? 0
                                                        : 255;
        } else {
          o[2] = eight(s[0]);
          o[1] = eight(s[1]);
          o[0] = eight(s[2]);
          o[3] = p.colour == 6 ? eight(s[3])
                 : p.trns.size() == 6 && s[0] == key(0) && s[1] == key(1) &&
                         s[2] == key(2)
                     ? 0
                     : 255;
        }
      }
      std::memcpy(prior.data(), row, length);
      at += 1 + length;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = FuzzDir() + "/cel.png";
  // Anything else is a TGA, the TGA loader's fuzz target's.
  if (!LooksLikePng({data, size})) return 0;
  WriteFuzzFile(path, data, size);
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  // Kept in memory, or read from the file (or the scratch file) with as many
  // decoding states as the input picks.
  CelSources sources(pick & 1 ? std::size_t{1} << 20 : 0, 1, 0,
                     pick & 2 ? 1 : 0);
  std::unique_ptr<Cel> cel;
  try {
    cel = LoadCel(path, kAlphaCels, sources);
  } catch (const Failure&) {
    return 0;
  }
  const std::optional<Plain> chunks = Chunks(data, size);
  if (!chunks || chunks->width != std::uint32_t(cel->Width()) ||
      chunks->height != std::uint32_t(cel->Height())) {
    abort();
  }
  const std::optional<std::vector<std::uint8_t>> plain = PlainDecode(*chunks);
  const int band = 1 + (pick >> 2) % 16;
  const std::size_t row_bytes = std::size_t(cel->Width()) * 4;
  std::vector<std::uint8_t> rows(row_bytes * std::min(cel->Height(), band));
  for (int top = 0; top < cel->Height(); top += band) {
    const int count = std::min(band, cel->Height() - top);
    cel->CopyRows(sources, top, count, rows.data(), row_bytes);
    if (plain && std::memcmp(rows.data(), plain->data() + top * row_bytes,
                             count * row_bytes) != 0) {
      abort();
    }
    if (!plain && top >= 64 * band) break;  // a large picture: its first rows
  }
  return 0;
}
