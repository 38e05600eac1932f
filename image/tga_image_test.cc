#include "image/tga_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/failure.h"
#include "test_support/image_decoders.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Enough for every small cel of these tests.
constexpr std::size_t kRoomy = 1 << 20;

std::unique_ptr<TTGALoader> Load(const std::string& path,
                                 std::size_t budget = kRoomy) {
  KeptPixelBudget kept(budget);
  return TTGALoader::CreateFromFile(path, kept);
}

// Every row of the image, top row first, wherever its pixels are.
std::string PixelsOf(const TTGALoader& image) {
  const std::size_t row = std::size_t(image.Width()) * 3;
  std::string pixels(row * image.Height(), '?');
  InputFileCache files(1);
  image.CopyRows(files, 0, image.Height(),
                 reinterpret_cast<std::uint8_t*>(pixels.data()), row);
  return pixels;
}

std::string LoadFailure(const std::string& path) {
  try {
    Load(path);
  } catch (const Failure& e) {
    return e.what();
  }
  return "<loaded>";
}

TGAFixture With(TGAFixture f, const std::function<void(TGAFixture&)>& change) {
  change(f);
  return f;
}

TEST(TTGALoader, LoadsAndTurnsRowsTopFirst) {
  const std::string pixels_3x2 = PatternPixels(3, 2, 1);
  const struct {
    const char* name;
    TGAFixture file;
    std::uint8_t descriptor;  // after loading
  } cases[] = {
      {"top row first is kept", PatternTGA(3, 2, 1), 0x20},
      {"bottom row first is turned", PatternTGA(3, 2, 1, false), 0x20},
      {"0x28 top first keeps its attribute bits",
       With(PatternTGA(3, 2, 1), [](auto& f) { f.descriptor = 0x28; }), 0x28},
      {"0x08 bottom first becomes exactly 0x20",
       With(PatternTGA(3, 2, 1, false), [](auto& f) { f.descriptor = 0x08; }),
       0x20},
      {"0x10 right-to-left bit is not consulted: no mirror",
       With(PatternTGA(3, 2, 1, false), [](auto& f) { f.descriptor = 0x10; }),
       0x20},
      {"0x30 keeps both bits",
       With(PatternTGA(3, 2, 1), [](auto& f) { f.descriptor = 0x30; }), 0x30},
      {"ID field of 5 bytes is skipped",
       With(PatternTGA(3, 2, 1), [](auto& f) { f.id = "ABCDE"; }), 0x20},
      {"ID field of 255 bytes is skipped",
       With(PatternTGA(3, 2, 1), [](auto& f) { f.id = std::string(255, 'i'); }),
       0x20},
      {"colour map in a type-2 file is skipped",
       With(PatternTGA(3, 2, 1, false),
            [](auto& f) {
              f.id = "xy";
              f.color_map_type = 1;
              f.color_map_length = 7;
              f.color_map_entry_size = 15;
            }),
       0x20},
      {"bytes after the pixels are not read",
       With(PatternTGA(3, 2, 1), [](auto& f) { f.trailer = "TRAILER"; }), 0x20},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Kept from the first read, or read from the file when the budget is
    // spent: the same rows either way.
    for (const std::size_t budget : {kRoomy, std::size_t{0}}) {
      SCOPED_TRACE(std::string(c.name) + (budget ? ", kept" : ", in the file"));
      dir.Write("cel.tga", c.file.Bytes());
      const auto image = Load(dir.Path("cel.tga"), budget);
      EXPECT_EQ(image->Width(), 3);
      EXPECT_EQ(image->Height(), 2);
      EXPECT_EQ(image->Header().ImageDescriptor, c.descriptor);
      EXPECT_EQ(image->Header().IDLength, c.file.id.size());
      EXPECT_EQ(image->KeptPixels() != nullptr, budget > 0);
      EXPECT_EQ(PixelsOf(*image), pixels_3x2);
    }
  }
}

TEST(TTGALoader, RemembersWhereThePixelsStand) {
  TempDir dir;
  TGAFixture big = PatternTGA(100, 20, 3, false);  // 6000 bytes of pixels
  big.id = "ID";
  dir.Write("big.tga", big.Bytes());
  const auto image = Load(dir.Path("big.tga"));
  EXPECT_EQ(image->FileName(), dir.Path("big.tga"));
  EXPECT_EQ(image->PixelOffset(), 20u);
  EXPECT_TRUE(image->StoredBottomFirst());
  EXPECT_EQ(image->KeptPixels(), nullptr);  // not in the first read
  EXPECT_EQ(PixelsOf(*image), PatternPixels(100, 20, 3));

  // Small cels are kept only while the budget lasts: 4 of 192 bytes in 800.
  dir.Write("small.tga", PatternTGA(8, 8, 1).Bytes());
  KeptPixelBudget budget(800);
  int kept = 0;
  for (int i = 0; i < 10; ++i) {
    kept += TTGALoader::CreateFromFile(dir.Path("small.tga"), budget)
                ->KeptPixels() != nullptr;
  }
  EXPECT_EQ(kept, 4);
}

TEST(TTGALoader, RowsComeInAnyRangeAndStride) {
  TempDir dir;
  for (const bool top_first : {true, false}) {
    SCOPED_TRACE(top_first ? "top first" : "bottom first");
    dir.Write("cel.tga", PatternTGA(50, 40, 2, top_first).Bytes());
    const auto image = Load(dir.Path("cel.tga"), 0);
    const std::string all = PatternPixels(50, 40, 2);
    // Rows 7 to 11 into every other row of a wider buffer, after a margin.
    std::string band(3 + 5 * 400, '-');
    InputFileCache files(1);
    image->CopyRows(files, 7, 5, reinterpret_cast<std::uint8_t*>(&band[3]),
                    400);
    EXPECT_EQ(band.substr(0, 3), "---");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(band.substr(3 + i * 400, 150), all.substr((7 + i) * 150, 150));
      EXPECT_EQ(band.substr(3 + i * 400 + 150, 250), std::string(250, '-'));
    }
  }
}

TEST(TTGALoader, AFileChangedAfterLoadingFailsAsALoadWould) {
  TempDir dir;
  const std::string bytes = PatternTGA(100, 30, 1).Bytes();
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    std::string message;
  } cases[] = {
      {"deleted",
       [](const TempDir& d) { std::filesystem::remove(d.Path("c.tga")); },
       "File not found"},
      {"cut short",
       [&](const TempDir& d) { d.Write("c.tga", bytes.substr(0, 5000)); },
       "Read beyond end of file"},
      {"replaced by a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d.Path("c.tga"));
         std::filesystem::create_directory(d.Path("c.tga"));
       },
       "File access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("c.tga", bytes);
    const auto image = Load(dir.Path("c.tga"));
    c.change(dir);
    EXPECT_THAT([&] { PixelsOf(*image); },
                ThrowsMessage<Failure>(StrEq(c.message)));
    std::filesystem::remove_all(dir.Path("c.tga"));
  }
}

TEST(TTGALoader, LoadsImagesWithoutPixels) {
  TempDir dir;
  for (auto [w, h] : {std::pair{0, 0}, {0, 7}, {9, 0}}) {
    TGAFixture f = PatternTGA(w, h, 0, false);
    f.id = "an ID that runs past the end";
    std::string bytes = f.Bytes();
    bytes.resize(20);
    dir.Write("empty.tga", bytes);
    const auto image = Load(dir.Path("empty.tga"));
    EXPECT_EQ(image->Width(), w);
    EXPECT_EQ(image->Height(), h);
    EXPECT_EQ(PixelsOf(*image), "");
    EXPECT_EQ(image->Header().ImageDescriptor, 0x20);
  }
}

TEST(TTGALoader, RefusesWithTheExactMessage) {
  TempDir dir;
  const std::string one_row_short = [] {
    std::string b = PatternTGA(4, 3, 2).Bytes();
    b.resize(b.size() - 12);
    return b;
  }();
  const std::string one_byte_short = [] {
    std::string b = PatternTGA(4, 3, 2).Bytes();
    b.pop_back();
    return b;
  }();
  const std::string huge_claim = [] {
    TGAFixture f = PatternTGA(1, 1, 0);
    f.width = f.height = 65535;
    std::string b = f.Bytes();
    b.resize(100);
    return b;
  }();
  const std::string rle_32 = With(PatternTGA(2, 2, 0), [](auto& f) {
                               f.image_type = 10;
                               f.depth = 32;
                             }).Bytes();
  const std::string depth_32 =
      With(PatternTGA(2, 2, 0), [](auto& f) { f.depth = 32; }).Bytes();
  const std::string id_past_end = [] {
    TGAFixture f = PatternTGA(1, 1, 0);
    f.id = std::string(200, 'x');
    f.pixels.clear();
    return f.Bytes();
  }();
  const std::string colour_map_past_end = [] {
    TGAFixture f = PatternTGA(2, 1, 0);
    f.color_map_type = 1;
    f.color_map_length = 2;
    f.color_map_entry_size = 24;
    std::string b = f.Bytes();
    b.resize(b.size() - 6);  // as long as the pixels alone would need
    return b;
  }();
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "", "Read beyond end of file"},
      {"header cut short", std::string(17, '\0'), "Read beyond end of file"},
      {"one row short", one_row_short, "Read beyond end of file"},
      {"one byte short", one_byte_short, "Read beyond end of file"},
      {"65535 x 65535 in 100 bytes", huge_claim, "Read beyond end of file"},
      {"ID field past the end", id_past_end, "Read beyond end of file"},
      {"colour map past the end", colour_map_past_end,
       "Read beyond end of file"},
      {"type is tested before depth", rle_32,
       dir.Path("bad.tga") + " is not a type 2 file !"},
      {"depth", depth_32, dir.Path("bad.tga") + " is not a 24 bit file !"},
      {"a PNG", "\x89PNG\r\n\x1a\n" + std::string(20, '\0'),
       dir.Path("bad.tga") + " is not a type 2 file !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("bad.tga", c.bytes);
    EXPECT_EQ(LoadFailure(dir.Path("bad.tga")), c.message);
  }
}

TEST(TTGALoader, FileErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("folder.tga"));
  EXPECT_EQ(LoadFailure(dir.Path("absent.tga")), "File not found");
  EXPECT_EQ(LoadFailure(dir.Path("absent/absent.tga")), "Invalid filename");
  EXPECT_EQ(LoadFailure(dir.Path("folder.tga")), "File access denied");
}

TEST(TTGALoader, TypeAndDepthMessagesNameTheFileAsGiven) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("art"));
  dir.Write("art/sky.tga", With(PatternTGA(1, 1, 0), [](auto& f) {
                             f.image_type = 1;
                           }).Bytes());
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path("art"));
  EXPECT_EQ(LoadFailure("../art/sky.tga"),
            "../art/sky.tga is not a type 2 file !");
  std::filesystem::current_path(cwd);
}

TEST(TTGALoader, CreateBlankGivesTheHeaderAndBlackPixels) {
  const auto image = TTGALoader::CreateBlank(3, 2);
  const TGAHeaderBytes expected = {0, 0, 2, 0, 0, 0, 0, 0,    0,
                                   0, 0, 0, 3, 0, 2, 0, 0x18, 0x20};
  EXPECT_EQ(EncodeTGAHeader(image->Header()), expected);
  EXPECT_EQ(PixelsOf(*image), std::string(18, '\0'));
  const auto wrapped = TTGALoader::CreateBlank(65536 + 4, 65536 * 2 + 1);
  EXPECT_EQ(wrapped->Width(), 4);
  EXPECT_EQ(wrapped->Height(), 1);
}

const std::string kCorpus = PLENKART_SOURCE_DIR "/testdata/tga/";

TEST(TTGALoader, FilesWrittenByOtherTools) {
  const struct {
    const char* file;
    int width, height;
    std::uint8_t descriptor;
    const char* message;  // the tail of the message, after the path
  } cases[] = {
      {"200x32_rgb_bl_raw.tga", 200, 32, 0x20, nullptr},
      {"tga_id_field.tga", 100, 100, 0x20, nullptr},
      {"true-24-bottom-right.tga", 16, 4, 0x20, nullptr},
      {"rgb24_top_left.tga", 64, 64, 0x20, nullptr},
      {"dxt-empty.tga", 0, 0, 0x20, nullptr},
      {"200x32_rgb_bl_rle.tga", 0, 0, 0, " is not a type 2 file !"},
      {"rgb24_top_left_colormap.tga", 0, 0, 0, " is not a type 2 file !"},
      {"dxt-oom-rle.tga", 0, 0, 0, " is not a type 2 file !"},
      {"200x32_rgba_tl_raw.tga", 0, 0, 0, " is not a 24 bit file !"},
      {"b5-unused-cmap.tga", 0, 0, 0, " is not a 24 bit file !"},
      {"dxt-short-header.tga", 0, 0, 0, "Read beyond end of file"},
      {"dxt-no-pixels.tga", 0, 0, 0, "Read beyond end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + c.file;
    if (c.message != nullptr) {
      const std::string tail = c.message;
      const std::string expected = tail[0] == ' ' ? path + tail : tail;
      EXPECT_EQ(LoadFailure(path), expected);
      continue;
    }
    const auto image = Load(path);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    EXPECT_EQ(image->Header().ImageDescriptor, c.descriptor);
    EXPECT_EQ(PixelsOf(*image).size(), std::size_t(c.width) * c.height * 3);
  }
}

// Independent decoders read the run-length encoded twin of a GIMP file; its
// pixels, top row first, must equal what the loader makes of the raw file.
TEST(TTGALoader, AgreesWithAnIndependentDecoder) {
  const std::vector<ImageDecoder> decoders = IndependentDecoders();
  ASSERT_FALSE(decoders.empty()) << "no independent TGA decoder: install fpc";
  const auto image = Load(kCorpus + "200x32_rgb_bl_raw.tga");
  for (const ImageDecoder& decoder : decoders) {
    SCOPED_TRACE(decoder.name);
    const std::string decoded =
        decoder.decode(kCorpus + "200x32_rgb_bl_rle.tga");
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(PixelsOf(*image), decoded);
  }
}

}  // namespace
