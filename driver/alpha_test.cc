// --alpha on the real binary: the 32-bit sheet beside the 24-bit one, and
// cels of every kind judged by decoders we did not write (Free Pascal's
// FPReadTGA wherever fpc is, Pillow and ImageMagick where installed).

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/composition.h"
#include "test_support/console_lines.h"
#include "test_support/free_pascal.h"
#include "test_support/image_magick.h"
#include "test_support/pillow.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = PLENKART_SOURCE_DIR "/testdata/tga/";

// BGR pixels as the 32-bit sheet holds them: opaque.
std::string Opaque(const std::string& bgr) {
  std::string out;
  for (std::size_t i = 0; i < bgr.size(); i += 3) {
    out += bgr.substr(i, 3) + '\xff';
  }
  return out;
}

// The same merge file of 24-bit cels, with and without --alpha: the same
// lines, the same include file, the same size; the 32-bit sheet holds the
// same colours, opaque where cels stand and transparent elsewhere.
TEST(Alpha, TheSheetOfTheSameRunWithTransparentGaps) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(3, 4, 1).Bytes());
  dir.Write("b.tga", PatternTGA(2, 2, 2, false).Bytes());
  dir.Write("c.tga", PatternTGA(1, 1, 3).Bytes());
  dir.Write(
      "m.mrg",
      "$STRIP = s\n$CEL = a.tga\n$CEL = b.tga\n$STRIP = t\n$CEL = c.tga\n");
  const ChildResult plain = RunTool({"m.mrg"}, dir.path());
  const std::string include = dir.Read("m.INC");
  const std::string sheet = dir.Read("m.TGA");
  const ChildResult alpha = RunTool({"--alpha", "m.mrg"}, dir.path());
  EXPECT_EQ(alpha.out, plain.out);
  EXPECT_EQ(alpha.out, SuccessLines(dir.path() + "/m"));
  EXPECT_EQ(alpha.exit_status, 0);
  EXPECT_EQ(dir.Read("m.INC"), include);
  // Type 2, 32 bits, top row first with 8 bits of alpha (0x28).
  const std::string header = MergedHeader(5, 5);
  EXPECT_EQ(dir.Read("m.TGA").substr(0, 18),
            header.substr(0, 16) + std::string("\x20\x28", 2));
  const std::string bgr =
      Compose(5, 5, {{0, 0, 3, 4, 1}, {3, 0, 2, 2, 2}, {0, 4, 1, 1, 3}});
  std::string expected = Opaque(bgr);
  // The gaps: right of the second strip, and under the 2 x 2 cel.
  const auto gap = [&](int x, int y) {
    expected.replace(std::size_t(y * 5 + x) * 4, 4, std::string(4, '\0'));
  };
  for (int x = 1; x < 5; ++x) gap(x, 4);
  for (int y = 2; y < 4; ++y) gap(3, y), gap(4, y);
  EXPECT_EQ(dir.Read("m.TGA"),
            header.substr(0, 16) + std::string("\x20\x28", 2) + expected);
  EXPECT_EQ(sheet, MergedHeader(5, 5) + bgr);
}

// How a decoder we did not write reads a file; where it is known to read a
// kind otherwise than the tool (and than the other decoders), why.
struct Judge {
  const char* name;
  std::function<std::string(const std::string&)> decode;  // BGRA, "" fails
  // The pixels it gives for the tool's, where it differs on purpose or by a
  // fault of its own; none where it reads them as they are.
  std::function<std::string(const std::string& ours)> reads = nullptr;
};

std::string OpaqueBgra(std::string bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = '\xff';
  return bgra;
}

// The CRC-32 of a sheet's pixels, as recorded from the judges once.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
}

// What FPReadTGA's five bits of a colour give by the tool's rule (x * 255 /
// 31): it keeps them shifted to the top of a byte. The colours of a
// 15 or 16-bit file then judged by it; alpha left as the tool gives it.
std::string SpreadFiveBits(std::string theirs, const std::string& ours) {
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    theirs[i] =
        i % 4 == 3
            ? ours[i]
            : static_cast<char>((static_cast<unsigned char>(theirs[i]) >> 3) *
                                255 / 31);
  }
  return theirs;
}

// FPReadTGA keeps alpha as one bit: 255 from 128 up, 0 below.
std::string CoarseAlpha(std::string bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) {
    bgra[i] = static_cast<unsigned char>(bgra[i]) >= 128 ? '\xff' : '\0';
  }
  return bgra;
}

std::vector<Judge> Judges() {
  std::vector<Judge> judges;
  if (HaveFreePascal()) {
    judges.push_back({"FPReadTGA",
                      [](const std::string& path) {
                        return DecodeWithFPReadTGA(path, true);
                      },
                      CoarseAlpha});
  }
  if (HavePillow()) judges.push_back({"Pillow", DecodeWithPillow});
  if (HaveImageMagick()) judges.push_back({"ImageMagick", DecodeToBgra});
  return judges;
}

// Each file by another tool merges with --alpha into the pixels the judges
// read from it, and the merged sheet reads back the same in each. Where a
// judge reads a kind otherwise, the case says how and which is right.
TEST(Alpha, FilesWrittenByOtherToolsAsTheirReadersSeeThem) {
  const std::vector<Judge> judges = Judges();
  ASSERT_FALSE(judges.empty()) << "no independent TGA decoder: install fpc";
  const struct {
    const char* file;
    int width, height;
    // Judges that read this file otherwise, by name, and why.
    std::vector<std::pair<std::string, std::string>> differ = {};
    // Its extension area says its pixels' alpha bits are no alpha, which
    // none of the judges heeds: their colours are compared, their alpha
    // taken as opaque.
    bool alpha_ignored = false;
    // 15 or 16 bits a pixel: FPReadTGA's five bits of a colour judge the
    // colours (see SpreadFiveBits).
    bool five_bits = false;
    // The pixels' CRC-32, recorded once where no reader here reads them.
    std::uint32_t recorded = 0;
  } cases[] = {
      {"200x32_rgb_bl_raw.tga", 200, 32},
      {"200x32_rgb_bl_rle.tga", 200, 32},
      {"0112eccd-2c29-4368-bcef-59c823b6e5d1.tga", 256, 256},
      {"200x32_rgba_tl_raw.tga", 200, 32},
      {"autodesk-3dsmax-extsize494.tga", 440, 200},
      {"true-24-bottom-right.tga",
       16,
       4,
       {{"FPReadTGA", "ignores the right-to-left bit"}}},
      {"200x32_l_tl_raw.tga",
       200,
       32,
       {{"FPReadTGA", "gives greyscale values one less"}}},
      {"200x32_p_bl_raw.tga", 200, 32},
      {"ucm8.tga",
       128,
       128,
       {{"FPReadTGA", "misreads colour maps of 16-bit entries"}}},
      {"utc16.tga", 128, 128, {}, true, true},
      {"utc32.tga", 128, 128, {}, true},
      {"rgba16.tga",
       2,
       1,
       {{"ImageMagick",
         "takes the top bit for alpha where the descriptor declares 8 alpha "
         "bits, which a 16-bit pixel cannot hold"}},
       false,
       true},
      // No reader here reads it right: its pixels recorded on 2026-12-25
      // from its bytes, read apart from the tool with Python's struct (the
      // 16 pixel words after the 32 bytes of its colour map, the rows
      // turned upright, each colour x spread as x * 255 / 31).
      {"b5-unused-cmap.tga",
       4,
       4,
       {{"FPReadTGA", "reads pixels from the colour map's bytes"},
        {"Pillow", "reads the unused colour map as pixels"},
        {"ImageMagick", "refuses the file"}},
       false,
       false,
       0x4e48e6f4u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    fs::copy_file(kCorpus + c.file, dir.Path("c.tga"));
    dir.Write("m.mrg", "$STRIP = s\n$CEL = c.tga\n");
    const ChildResult r = RunTool({"--alpha", "m.mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string sheet = dir.Read("m.TGA");
    ASSERT_EQ(sheet.size(), 18 + std::size_t(c.width) * c.height * 4);
    const std::string ours = sheet.substr(18);
    if (c.recorded != 0) {
      EXPECT_EQ(Crc(ours), c.recorded);
    }
    bool judged = false;
    for (const Judge& judge : judges) {
      SCOPED_TRACE(judge.name);
      const auto differs =
          std::find_if(c.differ.begin(), c.differ.end(),
                       [&](const auto& d) { return d.first == judge.name; });
      std::string theirs = judge.decode(dir.Path("c.tga"));
      if (c.alpha_ignored) theirs = OpaqueBgra(theirs);
      const bool five = c.five_bits && std::string(judge.name) == "FPReadTGA";
      if (five) theirs = SpreadFiveBits(theirs, ours);
      const std::string expected = judge.reads ? judge.reads(ours) : ours;
      if (differs != c.differ.end()) {
        // Known to read it otherwise: if it ever agrees, the case is stale.
        EXPECT_NE(theirs, expected)
            << "now reads it as the tool does, where it " << differs->second;
      } else {
        EXPECT_EQ(theirs, expected);
        judged = true;
      }
      // The sheet itself, a 32-bit top-first file, reads back the same.
      EXPECT_EQ(judge.decode(dir.Path("m.TGA")), expected);
    }
    if (!judges.empty() && c.differ.size() < judges.size()) {
      EXPECT_TRUE(judged) << "no judge read this file";
    }
  }
}

// Kinds no file of another tool here has: 15 bits, greyscale with alpha and
// run-length encoded, and a colour map whose first entry is not 0; made by
// the test, read by the judges.
TEST(Alpha, KindsMadeHereAsTheJudgesReadThem) {
  const std::vector<Judge> judges = Judges();
  const auto values = [](int count, int bytes, int seed) {
    std::string s;
    for (int i = 0; i < count * bytes; ++i) {
      s += static_cast<char>((i * 29 + seed * 7 + (i / 5) * 3) & 0xff);
    }
    return s;
  };
  TGAFixture grey;
  grey.width = 9;
  grey.height = 5;
  grey.image_type = 11;
  grey.depth = 16;
  grey.descriptor = 0x28;
  grey.pixels = RunLengthEncoded(values(45, 2, 1), 2, 7);
  TGAFixture fifteen;
  fifteen.width = 9;
  fifteen.height = 5;
  fifteen.depth = 15;
  fifteen.descriptor = 0x00;
  fifteen.pixels = values(45, 2, 2);
  std::string indices;
  for (int i = 0; i < 45; ++i) {
    indices += static_cast<char>(5 + (i * 7 / 3) % 12);
  }
  const auto mapped = [&](int entry_bits) {
    TGAFixture f;
    f.width = 9;
    f.height = 5;
    f.image_type = 9;
    f.depth = 8;
    f.descriptor = 0x28;
    f.color_map_type = 1;
    f.color_map_entry_size = static_cast<std::uint8_t>(entry_bits);
    f.color_map_first = 5;
    f.color_map_length = 12;
    f.color_map = values(12, entry_bits / 8, 3);
    f.pixels = RunLengthEncoded(indices, 1, 5);
    return f;
  };
  // Each sheet's pixels, recorded on 2026-12-25 as Pillow 9.4 and
  // ImageMagick 6.9.11 (Debian 12) read the file, where each reads it, so
  // that a run without them still has a judge: the CRC-32 of the BGRA bytes.
  const struct {
    const char* name;
    TGAFixture file;
    std::uint32_t recorded;
    std::vector<std::pair<std::string, std::string>> differ = {};
  } cases[] = {
      {"16-bit greyscale with alpha, run-length encoded (Pillow)",
       grey,
       0xe4319c76,
       {{"FPReadTGA", "gives greyscale values one less"},
        {"ImageMagick",
         "reads the two bytes as one 16-bit grey value, without alpha"}}},
      {"15-bit true colour (ImageMagick)",
       fifteen,
       0x0d2fa366,
       {{"FPReadTGA", "reads no 15-bit file"},
        {"Pillow", "refuses 15-bit files"}}},
      {"run-length encoded, a map of 24-bit entries from index 5 (Pillow, "
       "ImageMagick)",
       mapped(24),
       0x1205a45c,
       {{"FPReadTGA", "ignores the index of the map's first entry"}}},
      {"run-length encoded, a map of 32-bit entries from index 5 "
       "(ImageMagick)",
       mapped(32),
       0xc2296af4,
       {{"FPReadTGA", "ignores the index of the map's first entry"},
        {"Pillow", "refuses colour maps of 32-bit entries"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("c.tga", c.file.Bytes());
    dir.Write("m.mrg", "$STRIP = s\n$CEL = c.tga\n");
    const ChildResult r = RunTool({"--alpha", "m.mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string ours = dir.Read("m.TGA").substr(18);
    EXPECT_EQ(Crc(ours), c.recorded);
    for (const Judge& judge : judges) {
      SCOPED_TRACE(judge.name);
      const std::string expected = judge.reads ? judge.reads(ours) : ours;
      const bool differs =
          std::any_of(c.differ.begin(), c.differ.end(),
                      [&](const auto& d) { return d.first == judge.name; });
      if (differs) {
        EXPECT_NE(judge.decode(dir.Path("c.tga")), expected);
      } else {
        EXPECT_EQ(judge.decode(dir.Path("c.tga")), expected);
      }
    }
  }
}

// Without the option each kind keeps the message it has always had.
TEST(Alpha, WithoutItEveryOtherKindIsRefusedAsBefore) {
  const struct {
    const char* file;
    const char* tail;
  } cases[] = {
      {"200x32_rgb_bl_rle.tga", " is not a type 2 file !"},
      {"200x32_p_bl_raw.tga", " is not a type 2 file !"},
      {"200x32_l_tl_raw.tga", " is not a type 2 file !"},
      {"200x32_rgba_tl_raw.tga", " is not a 24 bit file !"},
      {"utc16.tga", " is not a 24 bit file !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    fs::copy_file(kCorpus + c.file, dir.Path("c.tga"));
    dir.Write("m.mrg", "$STRIP = s\n$CEL = c.tga\n");
    const ChildResult r = RunTool({"m.mrg"}, dir.path());
    EXPECT_EQ(r.out,
              kBanner + kLoading + ErrorLine(std::string("c.tga") + c.tail));
    EXPECT_EQ(r.exit_status, 1);
  }
}

// A file the sheet cannot take, with --alpha: its own message, the
// diagnostic saying what the file is, and nothing written.
TEST(Alpha, RefusedCelsSayWhatTheyAre) {
  TempDir dir;
  fs::copy_file(kCorpus + "cross_scan_line_truncated.tga", dir.Path("cut.tga"));
  TGAFixture twelve = PatternTGA(2, 2, 1);
  twelve.depth = 12;
  dir.Write("twelve.tga", twelve.Bytes());
  // A colour-map type no TGA has (the second byte 2).
  TGAFixture map_type = PatternTGA(2, 2, 1);
  map_type.color_map_type = 2;
  dir.Write("map.tga", map_type.Bytes());
  dir.Write("cut.mrg", "$STRIP = s\n$CEL = cut.tga\n");
  dir.Write("twelve.mrg", "$STRIP = s\n$CEL = twelve.tga\n");
  dir.Write("map.mrg", "$STRIP = s\n$CEL = map.tga\n");
  ChildResult r = RunTool({"--alpha", "cut.mrg"}, dir.path());
  EXPECT_EQ(r.out, kBanner + kLoading + ErrorLine("Read beyond end of file"));
  EXPECT_EQ(r.err,
            "plenkart: cut.mrg:2: cut.tga: the run-length encoded pixels end "
            "before the picture does\n");
  r = RunTool({"--alpha", "twelve.mrg"}, dir.path());
  EXPECT_EQ(r.out,
            kBanner + kLoading +
                ErrorLine("twelve.tga is not a 15, 16, 24 or 32 bit file !"));
  EXPECT_EQ(r.err,
            "plenkart: twelve.mrg:2: twelve.tga: a true-colour TGA (image type "
            "2) with 12 bits per pixel; save it as a 24 or 32-bit true-colour "
            "TGA\n");
  r = RunTool({"--alpha", "map.mrg"}, dir.path());
  EXPECT_EQ(r.out,
            kBanner + kLoading +
                ErrorLine("map.tga is not a type 1, 2, 3, 9, 10 or 11 file !"));
  EXPECT_EQ(r.err,
            "plenkart: map.mrg:2: map.tga: no TGA file: its second byte is 2, "
            "where a TGA has 0 or 1; save it as a 24 or 32-bit true-colour "
            "TGA\n");
  EXPECT_EQ(dir.ListNames(),
            "cut.mrg cut.tga map.mrg map.tga twelve.mrg twelve.tga");
}

}  // namespace
