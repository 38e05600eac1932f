// The C header on the real binary, judged by GCC: compiled as C99 and as
// C++17 with every warning an error, included twice; a C program reads the
// sheet and every cel its arrays name, and finds each cel's pixels at its
// rectangle; every constant of the include file is a macro of the same
// value.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// Compares a 24-bit TGA cel, stored top or bottom row first, with the sheet
// (a 24-bit TGA top row first) at its rectangle.
constexpr char kChecker[] = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *ReadTga(const char *name, int *width, int *height) {
  FILE *f = fopen(name, "rb");
  unsigned char header[18];
  unsigned char *pixels;
  int y, top_first;
  if (f == NULL || fread(header, 1, 18, f) != 18) return NULL;
  *width = header[12] | header[13] << 8;
  *height = header[14] | header[15] << 8;
  top_first = (header[17] & 0x20) != 0;
  fseek(f, 18 + header[0], SEEK_SET);
  pixels = malloc((size_t)*width * *height * 3 + 1);
  for (y = 0; y < *height; ++y) {
    const int row = top_first ? y : *height - 1 - y;
    if (fread(pixels + (size_t)row * *width * 3, 3, (size_t)*width, f) !=
        (size_t)*width) {
      return NULL;
    }
  }
  fclose(f);
  return pixels;
}

static int CheckStrip(const PlenkartSheetRect *cels, int count,
                      const char *sheet_name) {
  int sheet_width, sheet_height, i, bad = 0;
  unsigned char *sheet = ReadTga(sheet_name, &sheet_width, &sheet_height);
  if (sheet == NULL) return 1;
  for (i = 0; i < count; ++i) {
    int width, height, y;
    unsigned char *cel = ReadTga(cels[i].file, &width, &height);
    if (cel == NULL || width != cels[i].width || height != cels[i].height) {
      printf("%s: not %d x %d\n", cels[i].file, cels[i].width, cels[i].height);
      ++bad;
      continue;
    }
    for (y = 0; y < height; ++y) {
      const unsigned char *in_sheet =
          sheet + ((size_t)(cels[i].top + y) * sheet_width + cels[i].left) * 3;
      if (memcmp(in_sheet, cel + (size_t)y * width * 3, (size_t)width * 3)) {
        printf("%s: row %d differs\n", cels[i].file, y);
        ++bad;
        break;
      }
    }
    free(cel);
  }
  free(sheet);
  return bad;
}
)";

// The include file's constants ("     NAME = 12;") as preprocessor checks
// of the macros.
std::string MacroChecks(const std::string& include) {
  static const std::regex kConstant(R"(^     ([A-Z0-9_]+) *= (-?[0-9]+);\r$)");
  std::istringstream in(include);
  std::string line, checks;
  int found = 0;
  while (std::getline(in, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, kConstant)) continue;
    const std::string name = match[1];
    checks += "#if !defined(" + name + ") || " + name +
              " != " + match[2].str() + "\n#error " + name + "\n#endif\n";
    ++found;
  }
  EXPECT_GT(found, 20);
  return checks;
}

TEST(CHeader, CompilesAsCAndCxxAndGivesEveryRectangle) {
  for (const char* compiler : {"/usr/bin/gcc", "/usr/bin/g++"}) {
    if (access(compiler, X_OK) != 0) GTEST_SKIP() << "no " << compiler;
  }
  TempDir dir;
  const std::string odd = "odd \"?\" \\ \xc3\xa9.tga";
  dir.Write("walk0.tga", PatternTGA(5, 4, 1).Bytes());
  dir.Write("walk1.tga", PatternTGA(3, 6, 2, false).Bytes());
  dir.Write(odd, PatternTGA(4, 2, 3).Bytes());
  dir.Write("m.mrg",
            "$STRIP = Walk\n$CEL = walk0.tga\n$CEL = walk1.tga\n"
            "$STRIP = Empty\n$STRIP = items\n$CEL = " +
                odd + "\n$CEL = walk0.tga\n");
  const ChildResult r =
      RunTool({"--c-header", "m.h", "--pascal-arrays", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, SuccessLines(dir.path() + "/m"));
  dir.Write("check.c",
            "#include \"m.h\"\n#include \"m.h\"\n" +
                MacroChecks(dir.Read("m.INC")) + kChecker +
                "int main(void) {\n"
                "  int bad = CheckStrip(WALK_CELS, WALK_COUNT, "
                "\"m.TGA\");\n"
                "  bad += CheckStrip(ITEMS_CELS, ITEMS_COUNT, "
                "\"m.TGA\");\n"
                "  printf(\"%d bad, %d %d %d\\n\", bad, EMPTY_COUNT, "
                "M_SHEET_SIZE_X, M_SHEET_SIZE_Y);\n"
                "  return bad != 0;\n}\n");
  dir.Write("check.cc",
            "#include \"m.h\"\n#include \"m.h\"\n" +
                MacroChecks(dir.Read("m.INC")) +
                "int main() { return ITEMS_CELS[1].left == ITEMS_CEL_1_LEFT "
                "? 0 : 1; }\n");
  // A unit that uses nothing of it, and includes another sheet's beside.
  dir.Write("unused.c",
            "#include \"m.h\"\n#include \"m.h\"\n#include \"other.h\"\n"
            "int main(void) { return 0; }\n");
  dir.Write("o.mrg", "$STRIP = Other\n$CEL = walk0.tga\n");
  ASSERT_EQ(RunTool({"--c-header", "other.h", "o.mrg"}, dir.path()).exit_status,
            0);
  ChildOptions options;
  options.working_directory = dir.path();
  for (const std::vector<std::string>& compile :
       {std::vector<std::string>{"/usr/bin/gcc", "-std=c99", "-Wall", "-Wextra",
                                 "-Werror", "-o", "check", "check.c"},
        std::vector<std::string>{"/usr/bin/gcc", "-std=c99", "-Wall", "-Wextra",
                                 "-Werror", "-o", "unused", "unused.c"},
        std::vector<std::string>{"/usr/bin/g++", "-std=c++17", "-Wall",
                                 "-Wextra", "-Werror", "-o", "check_cxx",
                                 "check.cc"}}) {
    const ChildResult compiled = RunChild(compile, options);
    ASSERT_EQ(compiled.exit_status, 0)
        << compile[0] << ": " << compiled.out << compiled.err;
  }
  const ChildResult checked = RunChild({dir.Path("check")}, options);
  EXPECT_EQ(checked.out, "0 bad, 0 9 10\n");
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_EQ(RunChild({dir.Path("check_cxx")}, options).exit_status, 0);
}

// A strip name that gives no C identifier is refused before anything is
// written, naming its line; without --c-header it merges as ever.
TEST(CHeader, AStripNameThatGivesNoMacroIsRefused) {
  TempDir dir;
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP = Walk Left\n$CEL = c.tga\n");
  const ChildResult r = RunTool({"--c-header", "m.h", "m.mrg"}, dir.path());
  EXPECT_EQ(r.out, kBanner + kLoading +
                       ErrorLine("Strip name \"Walk Left\" cannot be written "
                                 "in the C header !  Line 1"));
  EXPECT_EQ(r.err,
            "plenkart: m.mrg:1: Walk Left: its macros (WALK LEFT_LEFT and so "
            "on) would be no C identifiers: use letters, digits and \"_\", "
            "not a digit first, or leave out --c-header\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.ListNames(), "c.tga m.mrg");
  EXPECT_EQ(RunTool({"m.mrg"}, dir.path()).exit_status, 0);
}

}  // namespace
