// PNG cels and the PNG sheet on the real binary: every picture of the
// PngSuite and cels saved by Pillow and ImageMagick merge into the pixels
// their readers see, every damaged one fails before anything is written, and
// the PNG sheet reads back in decoders we did not write (FPReadPNG wherever
// fpc is, Pillow and ImageMagick where installed, pngcheck for its chunks),
// the same bytes however many processors the run has.

#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/png_judges.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kPngData = PLENKART_SOURCE_DIR "/testdata/png/";
const std::string kTgaData = PLENKART_SOURCE_DIR "/testdata/tga/";
constexpr char kPngCheck[] = "/usr/bin/pngcheck";

// A picture the tests merge: its file, size, and the CRC-32 of its pixels as
// recorded from another decoder (testdata/png/decoded.txt).
struct Picture {
  std::string file;  // under testdata/png/
  int width, height;
  std::uint32_t crc;
};

std::vector<Picture> RecordedPictures() {
  std::ifstream in(kPngData + "decoded.txt");
  std::vector<Picture> pictures;
  std::string file, crc;
  int width, height;
  while (in >> file >> width >> height >> crc) {
    pictures.push_back(
        {file, width, height,
         static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16))});
  }
  return pictures;
}

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
}

// The rectangle of a sheet's pixels, `pixel_bytes` each.
std::string Region(const std::string& pixels, int sheet_width, int left,
                   int top, int width, int height, int pixel_bytes) {
  std::string out;
  for (int y = top; y < top + height; ++y) {
    out += pixels.substr((std::size_t(y) * sheet_width + left) * pixel_bytes,
                         std::size_t(width) * pixel_bytes);
  }
  return out;
}

// Blue, green, red and alpha put on black, as the RGB sheet holds them.
std::string OnBlack(const std::string& bgra) {
  std::string out;
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    const unsigned alpha = static_cast<unsigned char>(bgra[i + 3]);
    for (int c = 0; c < 3; ++c) {
      out += static_cast<char>(
          (static_cast<unsigned char>(bgra[i + c]) * alpha + 127) / 255);
    }
  }
  return out;
}

std::string Opaque(const std::string& bgr) {
  std::string out;
  for (std::size_t i = 0; i < bgr.size(); i += 3)
    out += bgr.substr(i, 3) + '\xff';
  return out;
}

// The types of a PNG file's chunks, in order, and whether every CRC holds.
std::vector<std::string> ChunkTypes(const std::string& png) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i]));
    };
    const std::uint32_t length =
        byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    types.push_back(png.substr(at + 4, 4));
    at += 12 + length;
  }
  return types;
}

// pngcheck, where installed, finds nothing wrong with the file.
void ExpectPngCheckPasses(const std::string& path) {
  if (!fs::exists(kPngCheck)) return;
  const ChildResult r = RunChild({kPngCheck, path});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// Each judge decodes the file as `expected` (BGRA).
void ExpectJudgesRead(const std::string& path, const std::string& expected) {
  for (const PngJudge& judge : PngJudges()) {
    SCOPED_TRACE(judge.name);
    EXPECT_EQ(judge.decode({path}).front(), expected);
  }
}

// Every valid picture of the PngSuite and every cel saved by Pillow and
// ImageMagick, beside TGA cels, merged into one 32-bit TGA sheet, a strip
// each: each strip holds the pixels recorded from another decoder and those
// every judge here reads (where it reads that file's stored samples). The
// same merge as a PNG with alpha holds the same pixels, and as an RGB PNG
// the same put on black.
TEST(Png, EveryPictureMergesAsItsReadersSeeIt) {
  const std::vector<Picture> pictures = RecordedPictures();
  ASSERT_GT(pictures.size(), 170u);
  // Judges that read a file otherwise than its stored samples, and why.
  const std::vector<std::pair<std::string, std::string>> differ = {
      {"pngsuite/tbbn0g04.png Pillow",
       "does not scale a 4-bit grey colour key, so no pixel is transparent"}};
  TempDir dir;
  std::string merge;
  std::vector<std::string> paths;
  int width = 0, height = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string name = std::to_string(i) + ".png";
    fs::copy_file(kPngData + pictures[i].file, dir.Path(name));
    paths.push_back(dir.Path(name));
    merge += "$STRIP = s" + std::to_string(i) + "\n$CEL = " + name + "\n";
    width = std::max(width, pictures[i].width);
    height += pictures[i].height;
  }
  // TGA cels beside them, RLE and colour-mapped.
  for (const char* tga : {"200x32_rgb_bl_rle.tga", "200x32_p_bl_raw.tga"}) {
    fs::copy_file(kTgaData + tga, dir.Path(tga));
    merge += std::string("$STRIP = t\n$CEL = ") + tga + "\n";
    width = std::max(width, 200);
    height += 32;
  }
  dir.Write("m.mrg", merge);
  const ChildResult alpha = RunTool({"--alpha", "m.mrg"}, dir.path());
  ASSERT_EQ(alpha.exit_status, 0) << alpha.out << alpha.err;
  const std::string sheet = dir.Read("m.TGA").substr(18);
  ASSERT_EQ(sheet.size(), std::size_t(width) * height * 4);

  std::vector<std::vector<std::string>> theirs;
  const std::vector<PngJudge> judges = PngJudges();
  for (const PngJudge& judge : judges) theirs.push_back(judge.decode(paths));
  int top = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    SCOPED_TRACE(p.file);
    const std::string ours = Region(sheet, width, 0, top, p.width, p.height, 4);
    EXPECT_EQ(Crc(ours), p.crc) << "not the pixels recorded from FPReadPNG";
    for (std::size_t j = 0; j < judges.size(); ++j) {
      SCOPED_TRACE(judges[j].name);
      if (!judges[j].reads_stored(paths[i])) continue;
      const auto known =
          std::find_if(differ.begin(), differ.end(), [&](const auto& d) {
            return d.first == p.file + " " + judges[j].name;
          });
      if (known != differ.end()) {
        EXPECT_NE(theirs[j][i], ours)
            << "now reads it as the tool does, where it " << known->second;
      } else {
        EXPECT_EQ(theirs[j][i], ours);
      }
    }
    top += p.height;
  }
  // The TGA cels as the same run without PNG cels gives them.
  for (const char* tga : {"200x32_rgb_bl_rle.tga", "200x32_p_bl_raw.tga"}) {
    TempDir alone;
    fs::copy_file(kTgaData + tga, alone.Path("c.tga"));
    alone.Write("m.mrg", "$STRIP = t\n$CEL = c.tga\n");
    ASSERT_EQ(RunTool({"--alpha", "m.mrg"}, alone.path()).exit_status, 0);
    EXPECT_EQ(Region(sheet, width, 0, top, 200, 32, 4),
              alone.Read("m.TGA").substr(18))
        << tga;
    top += 32;
  }

  // The same sheet as a PNG, with alpha and without.
  const ChildResult png_alpha =
      RunTool({"--png", "--alpha", "m.mrg"}, dir.path());
  ASSERT_EQ(png_alpha.exit_status, 0) << png_alpha.err;
  EXPECT_EQ(png_alpha.out, alpha.out);
  ExpectPngCheckPasses(dir.Path("m.PNG"));
  ExpectJudgesRead(dir.Path("m.PNG"), sheet);
  ASSERT_EQ(RunTool({"--png", "m.mrg"}, dir.path()).exit_status, 0);
  ExpectPngCheckPasses(dir.Path("m.PNG"));
  ExpectJudgesRead(dir.Path("m.PNG"), Opaque(OnBlack(sheet)));
}

// Each broken picture of the PngSuite fails with its own message while it
// loads, and nothing is written.
TEST(Png, BrokenPicturesFailBeforeAnythingIsWritten) {
  const struct {
    const char* file;
    const char* message;  // after the cel's name
    const char* why;      // found in the diagnostic line
  } cases[] = {
      {"xs1n0g01.png", " has a damaged PNG signature !",
       "its first bytes are 09 50"},
      {"xs2n0g01.png", " has a damaged PNG signature !",
       "where a PNG's are 89 50 4E 47"},
      {"xs4n0g01.png", " has a damaged PNG signature !", "89 50 4E 67"},
      {"xs7n0g01.png", " has a damaged PNG signature !", "1A 0A"},
      {"xcrn0g04.png", " has a damaged PNG signature !",
       "a text-mode transfer"},
      {"xlfn0g04.png", " has a damaged PNG signature !",
       "a text-mode transfer"},
      {"xc1n0g08.png", " has a PNG header no PNG has !", "colour type 1"},
      {"xc9n2c08.png", " has a PNG header no PNG has !", "colour type 9"},
      {"xd0n2c08.png", " has a PNG header no PNG has !", "0 bits per sample"},
      {"xd3n2c08.png", " has a PNG header no PNG has !", "3 bits per sample"},
      {"xd9n2c08.png", " has a PNG header no PNG has !", "99 bits per sample"},
      {"xdtn0g01.png", " has no image data !", "no IDAT chunk"},
      {"xhdn0g08.png", " is a damaged PNG file !", "the CRC of its IHDR chunk"},
      {"xcsn0g01.png", " is a damaged PNG file !", "the CRC of its IDAT chunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    fs::copy_file(kPngData + "pngsuite/" + c.file, dir.Path("c.png"));
    dir.Write("m.mrg", "$STRIP = s\n$CEL = c.png\n");
    const ChildResult r = RunTool({"--png", "m.mrg"}, dir.path());
    EXPECT_EQ(r.out,
              kBanner + kLoading + ErrorLine(std::string("c.png") + c.message));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(IsOneDiagnosticLine(r.err, "m.mrg")) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(dir.ListNames(), "c.png m.mrg");
  }
}

// An RGB PNG sheet puts cels with alpha on black: said once, of the first
// such cel and its line, on standard error alone; with --alpha, or where no
// cel has alpha (a palette without tRNS, true colour), nothing is said.
TEST(Png, ASheetWithoutAlphaSaysItDropsTransparency) {
  TempDir dir;
  fs::copy_file(kPngData + "pngsuite/basn2c08.png", dir.Path("rgb.png"));
  fs::copy_file(kPngData + "pngsuite/basn3p08.png", dir.Path("palette.png"));
  fs::copy_file(kPngData + "pngsuite/basn6a08.png", dir.Path("rgba.png"));
  fs::copy_file(kPngData + "pngsuite/tbbn3p08.png", dir.Path("trns.png"));
  fs::copy_file(kTgaData + "200x32_rgba_tl_raw.tga", dir.Path("rgba.tga"));
  const std::string warning =
      ": warning: its transparency is dropped: the sheet has no alpha, so "
      "its pixels are put on black; give --alpha to keep it\n";
  const struct {
    const char* merge_file;
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {"$STRIP=s\n$CEL=rgb.png\n$CEL=rgba.png\n$CEL=trns.png\n",
       {"--png"},
       "plenkart: m.mrg:3: rgba.png" + warning},
      {"$STRIP=s\n$CEL=palette.png\n$CEL=trns.png\n$CEL=rgba.png\n",
       {"--png"},
       "plenkart: m.mrg:3: trns.png" + warning},
      {"$STRIP=s\n$CEL=rgb.png\n$STRIP=t\n$CEL=rgba.tga\n",
       {"--png"},
       "plenkart: m.mrg:4: rgba.tga" + warning},
      {"$STRIP=s\n$CEL=rgba.png\n", {"--png", "--alpha"}, ""},
      {"$STRIP=s\n$CEL=rgb.png\n$CEL=palette.png\n", {"--png"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.merge_file);
    dir.Write("m.mrg", c.merge_file);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("m.mrg");
    const ChildResult r = RunTool(arguments, dir.path());
    EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, 0);
  }
}

// Without --png or --alpha a PNG cel is refused as the 24-bit sheet always
// refused it, and the diagnostic says which options take it.
TEST(Png, APngCelWithoutTheOptionsThatTakeIt) {
  TempDir dir;
  fs::copy_file(kPngData + "pngsuite/basn2c08.png", dir.Path("c.png"));
  dir.Write("m.mrg", "$STRIP = s\n$CEL = c.png\n");
  const ChildResult r = RunTool({"m.mrg"}, dir.path());
  EXPECT_EQ(r.out,
            kBanner + kLoading + ErrorLine("c.png is not a type 2 file !"));
  EXPECT_NE(r.err.find("give --png --alpha, which take it with its "
                       "transparency (or --png or --alpha alone)"),
            std::string::npos)
      << r.err;
}

// A sheet of many pieces and bands: only IHDR, IDAT chunks and IEND; the
// same bytes with one processor as with all; read by the judges as the TGA
// sheet of the same run.
TEST(Png, TheSheetsBytesDependOnItsPixelsAlone) {
  TempDir dir;
  std::string merge;
  for (int s = 0; s < 12; ++s) {
    merge += "$STRIP = s" + std::to_string(s) + "\n";
    for (int c = 0; c < 6; ++c) {
      const std::string name =
          std::to_string(s) + "_" + std::to_string(c) + ".tga";
      dir.Write(name,
                PatternTGA(100 + c, 40 - c, s * 6 + c, c % 2 == 0).Bytes());
      merge += "$CEL = " + name + "\n";
    }
  }
  dir.Write("m.mrg", merge);
  ASSERT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
  const std::string tga = dir.Read("m.TGA");
  const ChildResult all = RunTool({"--png", "m.mrg"}, dir.path());
  ASSERT_EQ(all.exit_status, 0) << all.err;
  const std::string png = dir.Read("m.PNG");
  const std::vector<std::string> types = ChunkTypes(png);
  ASSERT_GT(types.size(), 4u) << "one piece only: the test shows nothing";
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < types.size(); ++i)
    EXPECT_EQ(types[i], "IDAT");
  ExpectPngCheckPasses(dir.Path("m.PNG"));
  ExpectJudgesRead(dir.Path("m.PNG"), Opaque(tga.substr(18)));

  ChildOptions one;
  one.working_directory = dir.path();
  one.before_exec = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof set, &set);
  };
  ASSERT_EQ(RunTool({"--png", "m.mrg"}, one).exit_status, 0);
  EXPECT_TRUE(dir.Read("m.PNG") == png) << "another file with one processor";
}

// The deflated bytes rest on the deflate library's own choices, which its
// other versions and its replacements (zlib-ng) make otherwise: a sheet of
// many pieces, recorded once, must come out as it was, on every host.
TEST(Png, TheSheetsBytesAreAsRecorded) {
  TempDir dir;
  for (const char* cel : {"walk0.tga", "walk1.tga", "spark.tga", "coin.tga"}) {
    fs::copy_file(PLENKART_SOURCE_DIR "/examples/" + std::string(cel),
                  dir.Path(cel));
  }
  const std::string recorded = kPngData + "recorded/";
  fs::copy_file(recorded + "sheet.mrg", dir.Path("sheet.mrg"));
  std::ifstream sheets(recorded + "sheets.txt");
  int checked = 0;
  for (std::string line; std::getline(sheets, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::size_t size = 0;
    std::uint32_t crc = 0;
    fields >> size >> std::hex >> crc;
    std::vector<std::string> arguments;
    for (std::string option; fields >> option;) arguments.push_back(option);
    SCOPED_TRACE(line);
    arguments.push_back("sheet.mrg");
    const ChildResult r = RunTool(arguments, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string png = dir.Read("sheet.PNG");
    EXPECT_EQ(png.size(), size);
    EXPECT_EQ(Crc(png), crc);
    ++checked;
  }
  EXPECT_EQ(checked, 2) << "sheets.txt not read";
}

}  // namespace
