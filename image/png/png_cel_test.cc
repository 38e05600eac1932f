/*
 * Loads PNG cels through LoadCel and reads their rows back with CopyRows, comparing them with
 * pixels the tests make themselves or with CRCs kept in testdata. Pixels start in Rgba, go into a
 * file through RgbaPng or the fixture's helpers, and are expected back in the order ToBgra gives.
 * The CelSources a test makes steers the path a cel takes: a budget of 0 keeps decoded pictures
 * out of memory, and the fourth argument limits the decoding states. The sources a cel was loaded
 * with must also serve its row reads, since its decoded pixels and state are held there.
 */
#include "image/png/png_cel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/cel_loader.h"
#include "platform/failure.h"
#include "test_support/png_fixture.h"
#include "test_support/temp_dir.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Ends in a slash, so that a name from decoded.txt can be appended as it is.
const std::string kPngData = PLENKART_SOURCE_DIR "/testdata/png/";

// RGBA bytes in which every byte differs from its neighbours.
std::string Rgba(int width, int height, int seed) {
  std::string s;
  // A step of 7 per byte and a further 13 per row keep shifted bytes or swapped rows from passing
  // unnoticed. With width 40 and seed 1, byte 0 is 31 and byte 160, the first of row 1, is 1120 +
  // 31 + 13 = 1164, which the mask cuts to 140.
  for (int i = 0; i < width * height * 4; ++i) {
    s += static_cast<char>((i * 7 + seed * 31 + i / (width * 4) * 13) & 0xff);
  }
  return s;
}

// Swaps the first and third byte of each pixel and leaves green and alpha in place. The length
// must be a multiple of four, as Rgba's is, or the swap would reach past the end.
std::string ToBgra(const std::string& rgba) {
  std::string out = rgba;
  for (std::size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  return out;
}

// Bit depth 8 and colour type 6 make four bytes a pixel, hence rows of width * 4 bytes. Filter
// types are PNG's own numbers: 2 predicts from the row above, 0 leaves the bytes as they are.
std::string RgbaPng(int width, int height, int seed, std::uint8_t filter = 2,
                    std::size_t idat_bytes = 1000) {
  return PngFile(IhdrData(width, height, 8, 6), "",
                 FilteredRows(Rgba(width, height, seed), width * 4, filter),
                 idat_bytes);
}

// Rows are packed without a gap, the stride being exactly one row, so bands can be joined by
// appending them. The '?' filling makes bytes that CopyRows leaves unwritten show up in the
// comparison.
std::string Rows(const Cel& cel, CelSources& sources, int first, int count) {
  const std::size_t row = std::size_t(cel.Width()) * cel.PixelBytes();
  std::string out(row * count, '?');
  cel.CopyRows(sources, first, count,
               reinterpret_cast<std::uint8_t*>(out.data()), row);
  return out;
}

// Starts from 0, zlib's initial value, so the result is the ordinary CRC-32 of the whole string.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
}

// Rows read band by band from the file, as the sheet is written: in order,
// then once more from the start (the stream begins again), and two cels in
// turn with room for one decoding state (each starts again as it comes).
TEST(PngCel, RowsComeBandByBandFromTheFile) {
  TempDir dir;
  dir.Write("a.png", RgbaPng(40, 90, 1));
  // Differs from a.png in width, seed and filter type, so that state or rows of one cel used for
  // the other cannot match.
  dir.Write("b.png", RgbaPng(33, 90, 2, 0, 64));
  const std::string a = ToBgra(Rgba(40, 90, 1));
  const std::string b = ToBgra(Rgba(33, 90, 2));
  for (const std::size_t states : {64, 1}) {
    SCOPED_TRACE(states);
    CelSources sources(0, 4, 0, states);
    const auto first = LoadCel(dir.Path("a.png"), kAlphaCels, sources);
    const auto second = LoadCel(dir.Path("b.png"), kAlphaCels, sources);
    std::string got_a, got_b;
    // 90 rows are twelve bands of 7 and a last one of 6, which the min cuts to size. Reading the
    // two cels alternately is what makes them compete for the single state in the second round.
    for (int top = 0; top < 90; top += 7) {
      const int rows = std::min(7, 90 - top);
      got_a += Rows(*first, sources, top, rows);
      got_b += Rows(*second, sources, top, rows);
    }
    EXPECT_EQ(got_a, a);
    EXPECT_EQ(got_b, b);
    // Goes back to row 10 after the last row was read, which a stream that only runs forward
    // cannot serve without starting again. A row is 40 * 4 = 160 bytes, so the expected part
    // starts at byte 1600 and is 800 long.
    EXPECT_EQ(Rows(*first, sources, 10, 5), a.substr(10 * 160, 5 * 160));
  }
  // Put on black for a sheet without alpha.
  CelSources sources(0, 4);
  const auto cel =
      LoadCel(dir.Path("a.png"), {true, SheetPixels::kBgr}, sources);
  const std::string bgr = Rows(*cel, sources, 0, 90);
  for (std::size_t p = 0; p < 40 * 90; ++p) {
    const unsigned alpha = static_cast<unsigned char>(a[p * 4 + 3]);
    for (int c = 0; c < 3; ++c) {
      // Adding 127 before dividing by 255 rounds to the nearest value: colour 10 with alpha 20
      // gives (200 + 127) / 255 = 1, where plain division gives 0. The expected pixels are already
      // in BGRA order, so channel c has the same place on both sides.
      ASSERT_EQ(static_cast<unsigned char>(bgr[p * 3 + c]),
                (static_cast<unsigned char>(a[p * 4 + c]) * alpha + 127) / 255)
          << p;
    }
  }
}

// Pictures whose rows come pass by pass, and one from a pipe, are decoded
// whole once: into memory where they fit, into the scratch file otherwise.
// Either way their rows hold the pixels recorded from another decoder.
TEST(PngCel, InterlacedAndPipedPicturesAreDecodedOnce) {
  std::ifstream in(kPngData + "decoded.txt");
  std::string file, crc;
  int width, height;
  int seen = 0;
  while (in >> file >> width >> height >> crc) {
    // Takes only files with one of these two marks in their name; the rest of the list is passed
    // over.
    if (file.find("i3p") == std::string::npos &&
        file.find("basi") == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(file);
    ++seen;
    // Budget 0 forces the scratch file, while 1 MiB leaves room for small pictures in memory; both
    // must give the same CRC.
    for (const std::size_t budget : {std::size_t{0}, std::size_t{1} << 20}) {
      CelSources sources(budget, 1);
      const auto cel = LoadCel(kPngData + file, kAlphaCels, sources);
      std::string rows;
      // Bands of three rows do not line up with the eight-row pattern of PNG's interlacing, so a
      // band mixes rows of different passes.
      for (int top = 0; top < height; top += 3) {
        rows += Rows(*cel, sources, top, std::min(3, height - top));
      }
      EXPECT_EQ(Crc(rows), std::stoul(crc, nullptr, 16));
    }
  }
  // Without this the test would pass with nothing checked if decoded.txt were missing or its names
  // no longer matched.
  EXPECT_GT(seen, 20);

  const std::string bytes = RgbaPng(20, 30, 3);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The whole file is written before anyone reads, so it must fit the pipe's buffer or the write
  // would block for good. 20 by 30 pixels are only 2400 bytes before compression.
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  // As long as a write end stays open, a reader that has emptied the pipe waits for more instead
  // of seeing the end of the file.
  close(ends[1]);
  CelSources sources(0, 1);
  // Linux gives the open pipe a path here, which lets it go through LoadCel like any file.
  const auto cel =
      LoadCel("/proc/self/fd/" + std::to_string(ends[0]), kAlphaCels, sources);
  close(ends[0]);
  // The load has already consumed the pipe, so these rows can only come from what was decoded
  // then.
  EXPECT_EQ(Rows(*cel, sources, 0, 30), ToBgra(Rgba(20, 30, 3)));
}

// Damaged and hostile files fail while they load, each with its message.
TEST(PngCel, HostileFilesFailWithTheirOwnMessage) {
  const std::string rows = FilteredRows(Rgba(4, 3, 1), 16);
  const std::string ihdr = IhdrData(4, 3, 8, 6);
  const std::string good = PngFile(ihdr, "", rows);
  const std::string ok_end = PngChunk("IEND", "");
  // Puts the given bytes into an IDAT chunk as they are, between sound chunks, so that a failure
  // comes from the image data and not from the chunks around it.
  const auto with_idat = [&](const std::string& data,
                             const std::string& after = "") {
    return PngSignature() + PngChunk("IHDR", ihdr) + PngChunk("IDAT", data) +
           after + ok_end;
  };
  std::string bad_crc = good;
  // An empty IEND chunk takes the last 12 bytes (length, type and CRC), so the IDAT chunk's CRC
  // ends at size - 13, and size - 14 is its third byte.
  bad_crc[bad_crc.size() - 14] ^= 1;  // the IDAT chunk's CRC
  const std::string indexed = IhdrData(4, 3, 8, 3);
  // Two entries of three bytes: index 5 lies outside, and three tRNS values are one too many.
  const std::string palette = PngChunk("PLTE", std::string(2 * 3, '\x10'));
  const std::string indices = FilteredRows(std::string(12, '\x01'), 4);
  // A message that starts with a space is preceded by the file's path, others stand as the whole
  // text. The empty one belongs to the palette index case, whose text the loop below supplies by
  // the case's name, so renaming that case means changing both places.
  const struct {
    const char* name;
    std::string file;
    std::string message;  // after the name
  } cases[] = {
      {"a wrong CRC in IDAT", bad_crc, " is a damaged PNG file !"},
      {"data past the picture", with_idat(Zlib(rows + "more")),
       " has damaged image data !"},
      {"bytes after the stream's end", with_idat(Zlib(rows) + "zz"),
       " has damaged image data !"},
      {"IDAT after the stream's end",
       with_idat(Zlib(rows), PngChunk("IDAT", "zz")),
       " has damaged image data !"},
      {"a stream that ends early", with_idat(Zlib(rows.substr(0, 20))),
       " has damaged image data !"},
      {"a stream cut off", with_idat(Zlib(rows).substr(0, 20)),
       " has damaged image data !"},
      {"a bad zlib header", with_idat("\x78\x00" + Zlib(rows).substr(2)),
       " has damaged image data !"},
      {"filter type 5", with_idat(Zlib("\x05" + rows.substr(1))),
       " has damaged image data !"},
      {"a declared size far past the file",
       PngFile(IhdrData(60000, 60000, 8, 6), "", rows),
       " has damaged image data !"},
      {"wider than a sheet", PngFile(IhdrData(70000, 1, 8, 0), "", "\0\0"),
       " is larger than a sheet can hold !"},
      {"an index past the palette",
       PngFile(indexed, palette, FilteredRows(std::string(12, '\x05'), 4)), ""},
      {"tRNS longer than the palette",
       PngFile(indexed, palette + PngChunk("tRNS", "\x01\x02\x03"),
               FilteredRows(std::string(12, '\0'), 4)),
       " is a damaged PNG file !"},
      {"no palette",
       PngFile(indexed, "", FilteredRows(std::string(12, '\0'), 4)),
       " is a damaged PNG file !"},
      {"a palette in a grey picture",
       PngFile(IhdrData(4, 3, 8, 0), palette,
               FilteredRows(std::string(12, '\0'), 4)),
       " is a damaged PNG file !"},
      {"a chunk a reader must know", PngFile(ihdr, PngChunk("ZZZZ", "x"), rows),
       " has a PNG chunk this tool cannot read !"},
      {"IDAT chunks apart",
       PngSignature() + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", Zlib(rows).substr(0, 10)) + PngChunk("tEXt", "a") +
           PngChunk("IDAT", Zlib(rows).substr(10)) + ok_end,
       " has damaged image data !"},
      {"no IEND", good.substr(0, good.size() - 12), "Read beyond end of file"},
      {"a chunk longer than any", PngSignature() + "\xff\xff\xff\xffIHDR",
       " is a damaged PNG file !"},
      {"no header first", PngSignature() + PngChunk("IDAT", ""),
       " has no PNG header !"},
      {"interlace method 2", PngFile(IhdrData(4, 3, 8, 6, 2), "", rows),
       " has a PNG header no PNG has !"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("c.png", c.file);
    CelSources sources(1 << 20, 1);
    // Here rfind with position 0 only asks whether the message begins with a space.
    const std::string expected =
        std::string(c.name) == "an index past the palette"
            ? dir.Path("c.png") + " has a colour index outside its palette !"
        : c.message.rfind(" ", 0) == 0 ? dir.Path("c.png") + c.message
                                       : c.message;
    EXPECT_THAT([&] { LoadCel(dir.Path("c.png"), kAlphaCels, sources); },
                ThrowsMessage<Failure>(StrEq(expected)));
  }
  // Every cut of a good file fails, none crashes.
  for (std::size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    dir.Write("c.png", good.substr(0, size));
    CelSources sources(1 << 20, 1);
    // The message depends on where the cut falls, so only the type is checked; an exception of
    // another type fails the test too.
    EXPECT_THROW(LoadCel(dir.Path("c.png"), kAlphaCels, sources), Failure);
  }
}

// A file changed after it was loaded fails its rows as a load would.
TEST(PngCel, AFileChangedAfterLoadingFailsItsRows) {
  TempDir dir;
  dir.Write("c.png", RgbaPng(40, 90, 1));
  CelSources sources(0, 1);
  const auto cel = LoadCel(dir.Path("c.png"), kAlphaCels, sources);
  // One pixel wider than at load, so the file is a readable PNG but no longer the picture the cel
  // describes.
  dir.Write("c.png", RgbaPng(41, 90, 1));
  EXPECT_THAT([&] { Rows(*cel, sources, 0, 5); },
              ThrowsMessage<Failure>(StrEq(
                  dir.Path("c.png") + " has changed since it was loaded !")));
  // Keeps the width and height seen at load, so the changed size cannot give it away; all 90 rows
  // are asked for to take decoding through to the end.
  dir.Write("c.png", RgbaPng(40, 90, 1).substr(0, 300));
  EXPECT_THROW(Rows(*cel, sources, 0, 90), Failure);
}

}  // namespace
