// Cels for the 32-bit sheet: every kind the sheet takes, stored in every
// order, raw and run-length encoded, read whole and band by band, from the
// file and from memory; and each kind it refuses with its own message.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "image/cel_loader.h"
#include "platform/failure.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr int kWidth = 7;
constexpr int kHeight = 6;

// A byte that differs from its neighbours for pixel (x, y) and channel c.
std::uint8_t Byte(int x, int y, int c) {
  return static_cast<std::uint8_t>(x * 37 + y * 101 + c * 59 + 13);
}

std::string Bgra(int b, int g, int r, int a) {
  return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r),
          static_cast<char>(a)};
}

int Spread5(int bits) { return (bits & 31) * 255 / 31; }

// The 16-bit value stored for pixel (x, y), and the sheet pixel it stands
// for with and without its top bit taken for alpha.
int Value16(int x, int y) { return Byte(x, y, 0) | (Byte(x, y, 1) << 8); }
std::string From16(int v, bool top_bit_alpha) {
  return Bgra(Spread5(v), Spread5(v >> 5), Spread5(v >> 10),
              top_bit_alpha && !(v & 0x8000) ? 0 : 255);
}

// A kind of cel: its header's fields, a colour map, and for every pixel as
// drawn the bytes stored and the sheet pixel expected.
struct Kind {
  const char* name = nullptr;
  std::uint8_t image_type = 2;  // uncompressed; +8 for run-length encoded
  std::uint8_t depth = 24;
  std::uint8_t alpha_bits = 0;
  int value_bytes = 3;
  std::function<std::string(int x, int y)> stored;
  std::function<std::string(int x, int y)> expected;
  std::uint8_t map_entry_size = 0;
  std::uint16_t map_first = 0;
  std::string map;
};

Kind Plain(const char* name, std::uint8_t image_type, std::uint8_t depth,
           std::uint8_t alpha_bits, int value_bytes,
           std::function<std::string(int, int)> stored,
           std::function<std::string(int, int)> expected) {
  Kind k;
  k.name = name;
  k.image_type = image_type;
  k.depth = depth;
  k.alpha_bits = alpha_bits;
  k.value_bytes = value_bytes;
  k.stored = std::move(stored);
  k.expected = std::move(expected);
  return k;
}

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  const auto bytes = [](int n) {
    return [n](int x, int y) {
      std::string s;
      for (int c = 0; c < n; ++c) s += static_cast<char>(Byte(x, y, c));
      return s;
    };
  };
  kinds.push_back(
      Plain("24-bit true colour", 2, 24, 0, 3, bytes(3), [](int x, int y) {
        return Bgra(Byte(x, y, 0), Byte(x, y, 1), Byte(x, y, 2), 255);
      }));
  kinds.push_back(
      Plain("32-bit true colour", 2, 32, 8, 4, bytes(4), [](int x, int y) {
        return Bgra(Byte(x, y, 0), Byte(x, y, 1), Byte(x, y, 2), Byte(x, y, 3));
      }));
  kinds.push_back(
      Plain("16-bit, one alpha bit", 2, 16, 1, 2, bytes(2),
            [](int x, int y) { return From16(Value16(x, y), true); }));
  kinds.push_back(
      Plain("16-bit, no alpha bit", 2, 16, 0, 2, bytes(2),
            [](int x, int y) { return From16(Value16(x, y), false); }));
  kinds.push_back(Plain("15-bit", 2, 15, 0, 2, bytes(2), [](int x, int y) {
    return From16(Value16(x, y), false);
  }));
  kinds.push_back(
      Plain("8-bit greyscale", 3, 8, 0, 1, bytes(1), [](int x, int y) {
        return Bgra(Byte(x, y, 0), Byte(x, y, 0), Byte(x, y, 0), 255);
      }));
  kinds.push_back(Plain(
      "16-bit greyscale with alpha", 3, 16, 8, 2, bytes(2), [](int x, int y) {
        return Bgra(Byte(x, y, 0), Byte(x, y, 0), Byte(x, y, 0), Byte(x, y, 1));
      }));
  // Colour maps of 11 entries from index 5: an index stands for entry
  // index - 5.
  const auto index = [](int x, int y) { return 5 + (x * 3 + y * 5) % 11; };
  for (const int entry : {24, 32, 16, 15}) {
    Kind k = Plain(
        nullptr, 1, 8, entry == 16 ? 1 : 0, 1,
        [index](int x, int y) {
          return std::string(1, static_cast<char>(index(x, y)));
        },
        nullptr);
    k.map_entry_size = static_cast<std::uint8_t>(entry);
    k.map_first = 5;
    const int entry_bytes = (entry + 7) / 8;
    std::vector<std::string> sheet(11);
    for (int e = 0; e < 11; ++e) {
      std::string stored;
      for (int c = 0; c < entry_bytes; ++c) {
        stored += static_cast<char>(Byte(e, 9, c));
      }
      k.map += stored;
      const auto u = [&](int c) {
        return static_cast<std::uint8_t>(stored[c]);
      };
      if (entry == 24) sheet[e] = Bgra(u(0), u(1), u(2), 255);
      if (entry == 32) sheet[e] = Bgra(u(0), u(1), u(2), u(3));
      // The descriptor's alpha bit counts the pixel's bits: an 8-bit index
      // has none, and the entries are opaque.
      if (entry <= 16) sheet[e] = From16(u(0) | (u(1) << 8), false);
    }
    k.expected = [index, sheet](int x, int y) {
      return sheet[index(x, y) - 5];
    };
    static const char* names[] = {
        "colour map of 24-bit entries", "colour map of 32-bit entries",
        "colour map of 16-bit entries, opaque beside an alpha bit",
        "colour map of 15-bit entries"};
    k.name = names[entry == 24 ? 0 : entry == 32 ? 1 : entry == 16 ? 2 : 3];
    kinds.push_back(k);
  }
  return kinds;
}

// The file of `kind` stored in the given orders, and the sheet rows
// expected, top first.
struct CelFixture {
  std::string file;
  std::string expected;
};
CelFixture MakeCel(const Kind& kind, bool run_length, bool top_first,
                   bool right_to_left) {
  std::string stored;
  std::string expected;
  for (int y = 0; y < kHeight; ++y) {
    const int drawn_y = top_first ? y : kHeight - 1 - y;
    for (int x = 0; x < kWidth; ++x) {
      const int drawn_x = right_to_left ? kWidth - 1 - x : x;
      // Equal neighbours now and then, so that runs are made.
      const bool twin = (drawn_x % 3 == 1);
      stored += kind.stored(twin ? drawn_x - 1 : drawn_x, drawn_y);
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      expected += kind.expected(x % 3 == 1 ? x - 1 : x, y);
    }
  }
  TGAFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.image_type =
      static_cast<std::uint8_t>(kind.image_type + (run_length ? 8 : 0));
  f.depth = kind.depth;
  f.descriptor = static_cast<std::uint8_t>(
      kind.alpha_bits | (top_first ? 0x20 : 0) | (right_to_left ? 0x10 : 0));
  f.id = "an id";
  if (!kind.map.empty()) {
    f.color_map_type = 1;
    f.color_map_entry_size = kind.map_entry_size;
    f.color_map_first = kind.map_first;
    f.color_map_length = static_cast<std::uint16_t>(
        kind.map.size() / ((kind.map_entry_size + 7) / 8));
    f.color_map = kind.map;
  }
  // Packets of at most 4 values: several cross the ends of rows.
  f.pixels =
      run_length ? RunLengthEncoded(stored, kind.value_bytes, 4) : stored;
  f.trailer = "TRUEVISION-XFILE.";
  return {f.Bytes(), expected};
}

std::string Rows(const Cel& cel, CelSources& files, int first, int count) {
  const std::size_t row = std::size_t(kWidth) * cel.PixelBytes();
  std::string rows(std::size_t(count) * row, '\x77');
  cel.CopyRows(files, first, count,
               reinterpret_cast<std::uint8_t*>(rows.data()), row);
  return rows;
}

// Blue, green, red and alpha pixels as the 24-bit sheet holds them: each
// colour times its alpha, rounded.
std::string OnBlack(const std::string& bgra) {
  std::string bgr;
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    const unsigned alpha = static_cast<unsigned char>(bgra[i + 3]);
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned value = static_cast<unsigned char>(bgra[i + c]);
      bgr += static_cast<char>((value * alpha + 127) / 255);
    }
  }
  return bgr;
}

// Every kind, stored either way, run-length encoded or not, kept or read
// from its file, on the 32-bit sheet and on the 24-bit one (a PNG sheet).
TEST(DecodedCel, EveryKindInEveryOrderReadsAsDrawn) {
  TempDir dir;
  for (const Kind& kind : Kinds()) {
    for (const bool run_length : {false, true}) {
      for (const int order : {0, 1, 2, 3}) {
        const bool top_first = order & 1, right_to_left = order & 2;
        SCOPED_TRACE(std::string(kind.name) + (run_length ? ", RLE" : "") +
                     (top_first ? ", top first" : ", bottom first") +
                     (right_to_left ? ", right to left" : ""));
        const CelFixture c =
            MakeCel(kind, run_length, top_first, right_to_left);
        dir.Write("c.tga", c.file);
        for (const CelKinds kinds :
             {kAlphaCels, CelKinds{true, SheetPixels::kBgr}}) {
          const bool alpha = kinds.pixels == SheetPixels::kBgra;
          SCOPED_TRACE(alpha ? "32-bit sheet" : "24-bit sheet");
          const std::string expected = alpha ? c.expected : OnBlack(c.expected);
          const std::size_t row = std::size_t(kWidth) * (alpha ? 4 : 3);
          for (const std::size_t budget :
               {std::size_t{0}, std::size_t{1} << 20}) {
            SCOPED_TRACE(budget ? "kept" : "read from the file");
            CelSources files(budget, 4);
            const auto cel = LoadCel(dir.Path("c.tga"), kinds, files);
            EXPECT_EQ(cel->PixelBytes(), alpha ? 4u : 3u);
            EXPECT_EQ(Rows(*cel, files, 0, kHeight), expected);
            // Band by band, top to bottom, as the save reads them; then a
            // band again, behind where the stream stands.
            std::string banded;
            for (int top = 0; top < kHeight; top += 4) {
              banded += Rows(*cel, files, top, std::min(4, kHeight - top));
            }
            EXPECT_EQ(banded, expected);
            EXPECT_EQ(Rows(*cel, files, 1, 2), expected.substr(row, 2 * row));
          }
        }
      }
    }
  }
}

// A tall run-length encoded cel stored bottom row first, read in bands of
// one row: each band goes on from a mark of the stream, and every row is
// right.
TEST(DecodedCel, ATallRunLengthCelReadsBandAfterBand) {
  TempDir dir;
  TGAFixture f;
  f.width = 3;
  f.height = 1000;
  f.image_type = 10;
  f.depth = 24;
  f.descriptor = 0x00;
  std::string stored, expected;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const int drawn_y = f.height - 1 - y;
      stored +=
          std::string{static_cast<char>(drawn_y),
                      static_cast<char>(drawn_y >> 8), static_cast<char>(x)};
    }
  }
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      expected += Bgra(y & 255, y >> 8, x, 255);
    }
  }
  f.pixels = RunLengthEncoded(stored, 3);
  dir.Write("c.tga", f.Bytes());
  CelSources files(0, 1);
  const auto cel = LoadCel(dir.Path("c.tga"), kAlphaCels, files);
  for (int y = 0; y < f.height; ++y) {
    std::string row(12, '\0');
    cel->CopyRows(files, y, 1, reinterpret_cast<std::uint8_t*>(row.data()), 12);
    ASSERT_EQ(row, expected.substr(std::size_t(y) * 12, 12)) << "row " << y;
  }
}

// The bytes this process has read from files so far, or -1 where the
// system does not say.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// A tall run-length encoded cel read band after band costs about its own
// bytes: each band reads on from where the last one stopped (stored top row
// first) or from the mark before its rows (bottom row first), and no further
// than its rows; not a window of the file per band.
TEST(DecodedCel, AnEncodedCelIsReadAboutOnceAcrossItsBands) {
  if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io";
  TempDir dir;
  for (const bool top_first : {true, false}) {
    SCOPED_TRACE(top_first ? "top first" : "bottom first");
    TGAFixture f;
    f.width = 64;
    f.height = 2048;
    f.image_type = 10;
    f.depth = 24;
    f.descriptor = top_first ? 0x20 : 0x00;
    const std::string values = PatternPixels(f.width, f.height, 3);
    f.pixels = RunLengthEncoded(values, 3);
    dir.Write("c.tga", f.Bytes());
    CelSources files(0, 1);
    const auto cel = LoadCel(dir.Path("c.tga"), kAlphaCels, files);
    std::string band(std::size_t(100) * f.width * 4, '\0');
    const long long before = BytesRead();
    for (int top = 0; top < f.height; top += 100) {
      cel->CopyRows(files, top, std::min(100, f.height - top),
                    reinterpret_cast<std::uint8_t*>(band.data()), f.width * 4);
    }
    const double read = double(BytesRead() - before) / double(f.pixels.size());
    // Bottom first, a band decodes up to the 128 rows between marks before
    // its own 100, 64 on the whole.
    EXPECT_LE(read, top_first ? 1.1 : 2.0);
  }
}

// A cel that can be read once (a pipe) is decoded whole when it is loaded,
// with its colour map and ID before the pixels read forward. The file waits
// in a pipe whose writing end is closed; the loader opens the pipe again by
// its name under /proc.
TEST(DecodedCel, ACelOnAPipeIsDecodedAtLoad) {
  for (const Kind& kind : {Kinds()[1], Kinds()[7]}) {
    SCOPED_TRACE(kind.name);
    const CelFixture c = MakeCel(kind, true, false, true);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], c.file.data(), c.file.size()),
              static_cast<ssize_t>(c.file.size()));
    close(ends[1]);
    CelSources files(0, 1);
    const auto cel =
        LoadCel("/proc/self/fd/" + std::to_string(ends[0]), kAlphaCels, files);
    close(ends[0]);
    EXPECT_EQ(Rows(*cel, files, 0, kHeight), c.expected);
  }
}

// Each kind the sheet does not take, and each stream it cannot decode, fails
// with its own message, naming the file as given.
TEST(DecodedCel, RefusesWithItsOwnMessage) {
  TempDir dir;
  const auto with = [](std::function<void(TGAFixture&)> change) {
    TGAFixture f = PatternTGA(2, 2, 1);
    change(f);
    return f.Bytes();
  };
  const auto mapped = [](TGAFixture& f) {
    f.image_type = 1;
    f.depth = 8;
    f.color_map_type = 1;
    f.color_map_entry_size = 24;
    f.color_map_first = 5;
    f.color_map_length = 3;
    f.pixels = std::string("\x05\x06\x07\x05", 4);
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* tail;  // of the message, after the name
  } cases[] = {
      {"type 0", with([](TGAFixture& f) { f.image_type = 0; }),
       " is not a type 1, 2, 3, 9, 10 or 11 file !"},
      {"type 32", with([](TGAFixture& f) { f.image_type = 32; }),
       " is not a type 1, 2, 3, 9, 10 or 11 file !"},
      {"12-bit true colour", with([](TGAFixture& f) { f.depth = 12; }),
       " is not a 15, 16, 24 or 32 bit file !"},
      {"24-bit greyscale", with([](TGAFixture& f) { f.image_type = 3; }),
       " is not an 8 or 16 bit greyscale file !"},
      {"16-bit indices", with([&](TGAFixture& f) {
         mapped(f);
         f.depth = 16;
       }),
       " is not an 8 bit colour-mapped file !"},
      {"a colour-mapped file without a map", with([&](TGAFixture& f) {
         mapped(f);
         f.color_map_type = 0;
       }),
       " has no colour map of 15, 16, 24 or 32 bit entries !"},
      {"an index under the map's first", with([&](TGAFixture& f) {
         mapped(f);
         f.pixels[3] = 4;
       }),
       " has a colour index outside its colour map !"},
      {"an index past the map", with([&](TGAFixture& f) {
         mapped(f);
         f.pixels[1] = 8;
       }),
       " has a colour index outside its colour map !"},
      {"a run past the picture", with([](TGAFixture& f) {
         f.image_type = 10;
         f.pixels = std::string("\x84\x01\x02\x03", 4);  // 5 of 4 pixels
       }),
       " has a run past the end of the picture !"},
      {"a stream that ends early", with([](TGAFixture& f) {
         f.image_type = 10;
         f.pixels = std::string("\x82\x01\x02\x03", 4);  // 3 of 4 pixels
       }),
       "Read beyond end of file"},
      {"raw pixels cut short", with([](TGAFixture& f) { f.pixels.resize(5); }),
       "Read beyond end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("c.tga", c.bytes);
    const std::string name = dir.Path("c.tga");
    const std::string tail = c.tail;
    const std::string expected = tail[0] == ' ' ? name + tail : tail;
    for (const std::size_t budget : {std::size_t{0}, std::size_t{1} << 20}) {
      CelSources files(budget, 1);
      EXPECT_THAT([&] { LoadCel(name, kAlphaCels, files); },
                  ThrowsMessage<Failure>(StrEq(expected)));
    }
  }
  // The diagnostic names the map as the file gives it.
  CelSources files(0, 1);
  dir.Write("c.tga", with([&](TGAFixture& f) {
              mapped(f);
              f.pixels[1] = 8;
            }));
  try {
    LoadCel(dir.Path("c.tga"), kAlphaCels, files);
    ADD_FAILURE() << "an index past the map was taken";
  } catch (const Failure& e) {
    EXPECT_EQ(e.Reason(),
              "a pixel's index is not one of the 3 entries of its colour map, "
              "from index 5");
  }
}

// A run-length encoded cel cut short after loading fails the save as a load
// would.
TEST(DecodedCel, ACelCutAfterLoadingFailsItsRows) {
  TempDir dir;
  const CelFixture c = MakeCel(Kinds()[0], true, true, false);
  dir.Write("c.tga", c.file);
  CelSources files(0, 1);
  const auto cel = LoadCel(dir.Path("c.tga"), kAlphaCels, files);
  truncate(dir.Path("c.tga").c_str(), 30);
  EXPECT_THAT([&] { Rows(*cel, files, 0, kHeight); },
              ThrowsMessage<Failure>(StrEq("Read beyond end of file")));
}

}  // namespace
