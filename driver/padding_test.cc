// --padding, --extrude and --power-of-two on the real binary, judged pixel
// for pixel against a model of the sheet computed apart from the tool's
// layout code (test_support/layout_model.py, with Pillow decoding the cels
// where it is installed), in both containers; the include file and the
// atlas give each cel's own pixels.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/png_judges.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
const std::string kModel = PLENKART_SOURCE_DIR "/test_support/layout_model.py";

// One cel to generate. Members may be left off from the right: {6, 5} is stored top row first, {3,
// 7, 0x00} bottom first. A width or height of 0 is allowed and has its own case below.
struct CelSpec {
  int width, height;
  std::uint8_t descriptor = 0x20;  // 0x00 bottom first, 0x10 right to left
};

// BGR pixels as BGRA, opaque.
std::string Opaque(const std::string& bgr) {
  std::string out;
  // Takes three bytes at a time, so the length must be a multiple of 3; one pixel of 3 bytes
  // becomes 4, and an empty picture stays empty.
  for (std::size_t i = 0; i < bgr.size(); i += 3)
    out += bgr.substr(i, 3) + '\xff';
  return out;
}

struct Model {
  std::string sheet;                    // BGRA
  std::string size;                     // "W H"
  std::vector<std::string> rectangles;  // "x y w h", in merge-file order
};

// The cels written, their pixels as drawn beside them, the merge file, and
// the model's sheet.
Model Prepare(const TempDir& dir,
              const std::vector<std::vector<CelSpec>>& strips, int padding,
              int extrude, bool power_of_two) {
  std::string merge,
      json = "{\"padding\": " + std::to_string(padding) +
             ", \"extrude\": " + std::to_string(extrude) +
             ", \"power_of_two\": " + (power_of_two ? "true" : "false") +
             ", \"strips\": [";
  // Counts on across the strips, so that each cel has its own file name and pattern: a strip of
  // two gives 1.tga and 2.tga, and the next begins with 3.tga.
  int seed = 0;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    merge += "$STRIP = s";
    merge += std::to_string(s);
    merge += "\n";
    // An empty strip leaves a $STRIP line without cels in the merge file and [] in the JSON, so
    // the tool and the model both still see it.
    json += s ? ", [" : "[";
    for (std::size_t c = 0; c < strips[s].size(); ++c) {
      const CelSpec& shape = strips[s][c];
      const std::string name = std::to_string(++seed);
      // The rows are stored top first only where bit 0x20 is set. A descriptor of 0x10 has it
      // clear, so that cel is bottom first as well as right to left.
      TGAFixture cel = PatternTGA(shape.width, shape.height, seed,
                                  (shape.descriptor & 0x20) != 0);
      const std::string drawn = PatternPixels(shape.width, shape.height, seed);
      // Reversing the stored rows cancels the right-to-left order, so a correct reader still sees
      // the picture as drawn.
      if (shape.descriptor & 0x10)
        cel.pixels = MirrorRows(cel.pixels, shape.width);
      cel.descriptor = shape.descriptor;
      dir.Write(name + ".tga", cel.Bytes());
      dir.Write(name + ".bgra", Opaque(drawn));
      merge += "$CEL = " + name + ".tga\n";
      json += std::string(c ? ", " : "") + "{\"file\": \"" +
              dir.Path(name + ".tga") + "\", \"raw\": \"" +
              dir.Path(name + ".bgra") +
              "\", \"width\": " + std::to_string(shape.width) +
              ", \"height\": " + std::to_string(shape.height) + "}";
    }
    json += "]";
  }
  dir.Write("m.mrg", merge);
  dir.Write("case.json", json + "]}");
  const ChildResult r = RunChild(
      {kPython, kModel, dir.Path("case.json"), dir.Path("model.bgra")});
  // An ASSERT needs a function returning void, so a failed model is recorded here and the case
  // goes on with whatever it left.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  Model model;
  std::istringstream lines(r.out);
  std::getline(lines, model.size);
  for (std::string line; std::getline(lines, line);)
    model.rectangles.push_back(line);
  model.sheet = dir.Read("model.bgra");
  return model;
}

// The cels' rectangles the include file gives, "x y w h".
std::vector<std::string> CelRectangles(const std::string& include) {
  std::vector<std::string> rectangles;
  std::istringstream in(include);
  std::string line, values;
  int count = 0;
  bool cel = false;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find("= ");
    if (equals == std::string::npos) continue;
    // The first name of a group decides for all four; a group that is not a cel's is still read to
    // its end, then dropped.
    if (count == 0) cel = line.find("_CEL_") != std::string::npos;
    if (count > 0) values += ' ';
    // In "= 12;" the equals sign is at 0 and the semicolon at 4, so 4 - 0 - 2 = 2 characters are
    // taken: "12".
    values += line.substr(equals + 2, line.find(';') - equals - 2);
    if (++count == 4) {
      if (cel) rectangles.push_back(values);
      values.clear();
      count = 0;
    }
  }
  return rectangles;
}

TEST(Padding, EveryLayoutAsTheModelComposesIt) {
  const CelSpec big{6, 5}, tall{3, 7, 0x00}, mirrored{4, 3, 0x10};
  const struct {
    const char* name;
    std::vector<std::vector<CelSpec>> strips;
    int padding, extrude;
    bool power_of_two;
  } cases[] = {
      {"cels of 1 x 1", {{{1, 1}, {1, 1}}, {{1, 1}}}, 1, 1, false},
      {"a cel of width 0 and one of height 0",
       {{{0, 4}, big, {5, 0}}, {big}},
       2,
       1,
       false},
      {"strips of one cel", {{big}, {tall}, {mirrored}}, 3, 2, false},
      {"cels of different heights in one strip, an odd gap",
       {{tall, big, {2, 2}}, {big, tall}},
       3,
       3,
       false},
      {"the largest padding, extruded all the way",
       {{big, tall}, {mirrored}},
       64,
       64,
       false},
      {"bottom-first and right-to-left cels, no padding",
       {{tall, mirrored, big}},
       0,
       0,
       false},
      {"an empty strip between", {{big}, {}, {tall}}, 2, 2, false},
      {"powers of two", {{big, tall}, {mirrored}}, 2, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Model model =
        Prepare(dir, c.strips, c.padding, c.extrude, c.power_of_two);
    std::vector<std::string> options = {"--padding", std::to_string(c.padding),
                                        "--extrude", std::to_string(c.extrude)};
    if (c.power_of_two) options.push_back("--power-of-two");
    options.insert(options.end(), {"--alpha", "m.mrg"});
    const ChildResult r = RunTool(options, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string tga = dir.Read("m.TGA");
    // Low byte first: 0x2C and 0x01 make 44 + 256 = 300. Without the casts a signed char of 0x80
    // or more would come out negative.
    const int width = static_cast<unsigned char>(tga[12]) |
                      (static_cast<unsigned char>(tga[13]) << 8);
    const int height = static_cast<unsigned char>(tga[14]) |
                       (static_cast<unsigned char>(tga[15]) << 8);
    EXPECT_EQ(std::to_string(width) + " " + std::to_string(height), model.size);
    // Skips the 18 bytes of header. Comparing inside EXPECT_TRUE keeps a mismatch from printing
    // the bytes of both sheets.
    EXPECT_TRUE(tga.substr(18) == model.sheet)
        << "the 32-bit TGA differs from the model";
    EXPECT_EQ(CelRectangles(dir.Read("m.INC")), model.rectangles);
    // The same layout as a PNG, read by the judges.
    options.insert(options.begin(), "--png");
    ASSERT_EQ(RunTool(options, dir.path()).exit_status, 0);
    // PNG allows no side of 0, so an empty sheet would give the judges nothing to decode.
    if (width > 0 && height > 0) {
      for (const PngJudge& judge : PngJudges()) {
        SCOPED_TRACE(judge.name);
        EXPECT_TRUE(judge.decode({dir.Path("m.PNG")}).front() == model.sheet);
      }
    }
  }
}

// A rounded size past what a sheet holds is refused before anything is
// written, naming the largest.
TEST(Padding, ARoundedSizePastTheLimitIsRefused) {
  TempDir dir;
  // Two cels side by side are 40000 wide, past 32768, so the next power of two is 65536; the
  // height of 1 is a power already.
  dir.Write("a.tga", PatternTGA(20000, 1, 1).Bytes());
  dir.Write("m.mrg", "$STRIP = s\n$CEL = a.tga\n$CEL = a.tga\n");
  const ChildResult r = RunTool({"--power-of-two", "m.mrg"}, dir.path());
  EXPECT_NE(
      r.out.find("Error - Merged Image too large (65536 x 1), the limit is "
                 "32768 x 32768 !"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.ListNames(), "a.tga m.mrg");
}

}  // namespace
