#include "merge/sheet_composer.h"

#include <gtest/gtest.h>

#include "image/cel_loader.h"
#include "image/tga/tga_sheet_writer.h"
#include "test_support/composition.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// The 24-bit TGA of `layout`, composed in bands of `band_bytes`.
void WriteTga(const std::string& path, const Layout& layout,
              CelSources& sources, std::size_t band_bytes = kBandBytes) {
  OutputFile file(path);
  const std::int64_t rows = BandRowsOf(layout, 3, band_bytes);
  TgaSheetWriter writer(
      file,
      TopFirstHeader(static_cast<std::uint16_t>(layout.width),
                     static_cast<std::uint16_t>(layout.height)),
      rows);
  ComposeSheet(EncoderOf(writer), layout, 3, sources, rows);
  OutputFile::CommitTogether({&file});
}

struct CelSpec {
  int width, height, seed;
  bool top_first;
};

// Strips of cels laid out and written with a given band size, number of
// open files and budget of kept pixels; the file must equal an independent
// composition whatever the three are.
TEST(WriteMergedImage, EveryBandSizeGivesTheSameImage) {
  const std::vector<std::vector<CelSpec>> strips = {
      {{40, 30, 1, true}, {25, 12, 2, false}, {60, 30, 3, false}},
      {},
      {{10, 1, 4, true}},
      {{33, 20, 5, false},
       {0, 7, 6, true},
       {33, 20, 5, false},
       {7, 0, 7, true}},
      {{125, 3, 8, false}},
  };
  const int width = 125;
  const int height = 30 + 0 + 1 + 20 + 3;
  std::vector<Placement> placements;
  int top = 0;
  for (const auto& strip : strips) {
    int left = 0, tallest = 0;
    for (const CelSpec& c : strip) {
      placements.push_back({left, top, c.width, c.height, c.seed});
      left += c.width;
      tallest = std::max(tallest, c.height);
    }
    top += tallest;
  }
  const std::string expected =
      MergedHeader(width, height) + Compose(width, height, placements);

  TempDir dir;
  const std::size_t row = width * 3;
  const struct {
    std::size_t band_bytes, open_files, kept, kept_open;
  } cases[] = {
      {1, 1, 0, 0},        // one row per band, every cel reopened each band
      {2 * row, 2, 0, 0},  // bands that cut strips and cels
      {7 * row + 5, 64, 0, 0},
      {kBandBytes, 64, 0, 0},    // the whole image in one band
      {3 * row, 1, 1 << 20, 0},  // small cels kept from loading
      {2 * row, 3, 0, 3},        // files open from loading, more cels than room
      {7 * row + 5, 64, 0, 64},  // every file open from loading
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.band_bytes) + " bytes, " +
                 std::to_string(c.open_files) + " files, kept " +
                 std::to_string(c.kept) + ", open from loading " +
                 std::to_string(c.kept_open));
    CelSources files(c.kept, c.open_files, c.kept_open);
    std::vector<std::unique_ptr<TStrip>> loaded;
    int number = 0;
    for (const auto& strip : strips) {
      loaded.push_back(std::make_unique<TStrip>("s"));
      for (const CelSpec& cel : strip) {
        const std::string name = dir.Path(std::to_string(number++) + ".tga");
        dir.Write(
            name.substr(dir.path().size() + 1),
            PatternTGA(cel.width, cel.height, cel.seed, cel.top_first).Bytes());
        loaded.back()->AddTGA(LoadCel(name, kPlainCels, files));
      }
    }
    const Layout layout = LayOut(loaded);
    ASSERT_EQ(layout.width, width);
    ASSERT_EQ(layout.height, height);
    WriteTga(dir.Path("m.TGA"), layout, files, c.band_bytes);
    EXPECT_EQ(dir.Read("m.TGA"), expected);
  }
}

TEST(WriteMergedImage, AnEmptyLayoutIsTheHeaderAlone) {
  TempDir dir;
  CelSources files(0, 1);
  WriteTga(dir.Path("m.TGA"), Layout(), files);
  EXPECT_EQ(dir.Read("m.TGA"), MergedHeader(0, 0));
}

}  // namespace
