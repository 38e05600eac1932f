#include "image/tga_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "image/cel_loader.h"
#include "image/tga/tga_rows.h"
#include "platform/failure.h"
#include "test_support/image_decoders.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Enough for every small cel of these tests.
constexpr std::size_t kRoomy = 1 << 20;

// The sources live only for this call, so a cel whose pixels were not kept must find its file
// again by name when its rows are copied. A budget of 0 forces that case for any cel that has
// pixels.
std::unique_ptr<Cel> Load(const std::string& path,
                          std::size_t budget = kRoomy) {
  CelSources files(budget, 1);
  return LoadCel(path, kPlainCels, files);
}

// Every row of the image, top row first, wherever its pixels are.
std::string PixelsOf(const Cel& image) {
  const std::size_t row = std::size_t(image.Width()) * 3;
  // The '?' filling makes bytes that CopyRows leaves unwritten likely to show up in a comparison.
  std::string pixels(row * image.Height(), '?');
  CelSources files(0, 1);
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
  // A marker no expected message equals, so a file that loads when it should be refused fails the
  // comparison. Exceptions other than Failure pass through to the test framework.
  return "<loaded>";
}

// Takes the fixture by value, so the change touches only the copy that is returned.
TGAFixture With(TGAFixture f, const std::function<void(TGAFixture&)>& change) {
  change(f);
  return f;
}

// A 3 x 2 picture stored in the order `descriptor` says: bottom row first
// unless bit 0x20 is set, each row right to left when bit 0x10 is.
TGAFixture StoredAs(std::uint8_t descriptor) {
  TGAFixture f = PatternTGA(3, 2, 1, (descriptor & 0x20) != 0);
  if (descriptor & 0x10) f.pixels = MirrorRows(f.pixels, 3);
  // Set last and in full, so the attribute bits, which do not affect how the pixels were arranged
  // above, reach the file too.
  f.descriptor = descriptor;
  return f;
}

TEST(TTGALoader, LoadsEveryRowOrderAsDrawn) {
  const struct {
    const char* name;
    TGAFixture file;
  } cases[] = {
      {"top row first", StoredAs(0x20)},
      {"bottom row first", StoredAs(0x00)},
      {"top first, attribute bits", StoredAs(0x28)},
      {"bottom first, attribute bits", StoredAs(0x08)},
      {"bottom first, right to left", StoredAs(0x10)},
      {"top first, right to left", StoredAs(0x30)},
      {"right to left, high bits set", StoredAs(0xF0)},
      {"ID field of 5 bytes is skipped",
       With(StoredAs(0x20), [](auto& f) { f.id = "ABCDE"; })},
      {"ID field of 255 bytes is skipped",
       With(StoredAs(0x20), [](auto& f) { f.id = std::string(255, 'i'); })},
      {"colour map in a type-2 file is skipped", With(StoredAs(0x00),
                                                      [](auto& f) {
                                                        // Puts 2 ID bytes and 7 map entries of 2 bytes each
                                                        // (15 bits rounded up) before the pixels, which
                                                        // therefore start at 18 + 2 + 14 = 34.
                                                        f.id = "xy";
                                                        f.color_map_type = 1;
                                                        f.color_map_length = 7;
                                                        f.color_map_entry_size =
                                                            15;
                                                      })},
      {"bytes after the pixels are not read",
       With(StoredAs(0x20), [](auto& f) { f.trailer = "TRAILER"; })},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Kept from the first read (the file is gone before the rows are asked
    // for), or read from the file when the budget is spent: the same rows.
    for (const bool kept : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ", in the file"));
      dir.Write("cel.tga", c.file.Bytes());
      const auto image = Load(dir.Path("cel.tga"), kept ? kRoomy : 0);
      EXPECT_EQ(image->Width(), 3);
      EXPECT_EQ(image->Height(), 2);
      if (kept) std::filesystem::remove(dir.Path("cel.tga"));
      // The expected picture is the same for each case, since descriptor, ID, map and trailer
      // change only how it is stored.
      EXPECT_EQ(PixelsOf(*image), PatternPixels(3, 2, 1));
    }
  }
}

TEST(TTGALoader, PixelsPastTheFirstReadOrThePixelBudgetStayInTheFile) {
  TempDir dir;
  TGAFixture big = PatternTGA(100, 20, 3, false);  // 6000 bytes of pixels
  big.id = "ID";
  big.descriptor = 0x10;
  big.pixels = MirrorRows(big.pixels, 100);
  dir.Write("big.tga", big.Bytes());
  const auto image = Load(dir.Path("big.tga"));
  EXPECT_EQ(PixelsOf(*image), PatternPixels(100, 20, 3));
  std::filesystem::remove(dir.Path("big.tga"));
  EXPECT_THAT([&] { PixelsOf(*image); },
              ThrowsMessage<Failure>(StrEq("File not found")));
}

// Small cels are kept only while the budget lasts, the fixed bytes and each
// cel's share up to the most: of ten cels of 192 bytes, those whose pixels
// still read once their file is gone.
TEST(TTGALoader, SmallCelsAreKeptWhileTheBudgetLasts) {
  struct Case {
    std::size_t fixed, per_cel, most;
    int kept;
  };
  for (const Case& c : {Case{800, 0, 800, 4}, Case{800, 192, 1600, 8},
                        Case{0, 192, 1 << 20, 10}, Case{800, 192, 0, 4}}) {
    SCOPED_TRACE(testing::Message()
                 << c.fixed << " + " << c.per_cel << " a cel up to " << c.most);
    TempDir dir;
    dir.Write("small.tga", PatternTGA(8, 8, 1).Bytes());
    CelSources files(KeptPixelBudget(c.fixed, c.per_cel, c.most), 1);
    std::vector<std::unique_ptr<Cel>> cels;
    for (int i = 0; i < 10; ++i) {
      cels.push_back(LoadCel(dir.Path("small.tga"), kPlainCels, files));
    }
    std::filesystem::remove(dir.Path("small.tga"));
    int kept = 0;
    for (const auto& cel : cels) {
      try {
        kept += PixelsOf(*cel) == PatternPixels(8, 8, 1);
      } catch (const Failure&) {
      }
    }
    EXPECT_EQ(kept, c.kept);
  }
}

// A cel that can be read only once is read forward to its pixels, however
// far past the first read they start.
// A cache with room for files from loading keeps the first ones whose pixels
// stay in their file, and the save reads those through the file it opened
// at the load, so their names no longer matter.
TEST(TTGALoader, FilesKeptOpenFromLoadingAreReadThroughThatFile) {
  TempDir dir;
  dir.Write("small.tga", PatternTGA(8, 8, 1).Bytes());  // kept in memory
  dir.Write("a.tga", PatternTGA(100, 20, 2).Bytes());
  dir.Write("b.tga", PatternTGA(100, 20, 3).Bytes());
  // The last argument leaves room for one file from loading. a.tga takes it, as small.tga is kept
  // in memory and needs no open file, and b.tga finds it taken.
  CelSources files(kRoomy, 4, 1);
  std::vector<std::unique_ptr<Cel>> cels;
  for (const char* name : {"small.tga", "a.tga", "b.tga"}) {
    cels.push_back(LoadCel(dir.Path(name), kPlainCels, files));
  }
  // On Linux a removed file stays readable through a descriptor that is already open, which is
  // what lets a.tga still be read below.
  for (const char* name : {"small.tga", "a.tga", "b.tga"}) {
    std::filesystem::remove(dir.Path(name));
  }
  // Reads through the same sources that loaded the cels. PixelsOf would not do here: its fresh
  // sources know nothing of the file held open.
  const auto read = [&](const Cel& image) {
    std::string pixels(std::size_t(image.Width()) * 3 * image.Height(), '?');
    image.CopyRows(files, 0, image.Height(),
                   reinterpret_cast<std::uint8_t*>(pixels.data()),
                   std::size_t(image.Width()) * 3);
    return pixels;
  };
  EXPECT_EQ(read(*cels[0]), PatternPixels(8, 8, 1));
  EXPECT_EQ(read(*cels[1]), PatternPixels(100, 20, 2));
  EXPECT_THAT([&] { read(*cels[2]); },
              ThrowsMessage<Failure>(StrEq("File not found")));
}

TEST(TTGALoader, ACelOnAPipeIsReadForwardPastItsColourMap) {
  // Stored bottom row first and right to left, so the pixels read from the pipe must also be
  // turned in memory.
  TGAFixture far = StoredAs(0x10);
  far.id = std::string(200, 'i');
  far.color_map_type = 1;
  far.color_map_length = 2000;
  far.color_map_entry_size = 24;  // 6,000 bytes before the pixels
  // The pixels start at 18 + 200 + 6000 = 6218 and the whole file is 6236 bytes. A cut at 5000
  // ends the input while the loader is still skipping; a cut of one byte ends it in the last read
  // of pixels.
  const std::string bytes = far.Bytes();
  const struct {
    const char* name;
    std::string bytes;
    std::string result;
  } cases[] = {
      {"whole", bytes, PatternPixels(3, 2, 1)},
      {"cut in the colour map", bytes.substr(0, 5000),
       "Read beyond end of file"},
      {"cut in the pixels", bytes.substr(0, bytes.size() - 1),
       "Read beyond end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole file waits in a pipe whose writing end is closed; the loader
    // opens the pipe again by its name under /proc.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], c.bytes.data(), c.bytes.size()),
              static_cast<ssize_t>(c.bytes.size()));
    // With no writer left, a reader that runs past the data gets end of file instead of waiting
    // for more.
    close(ends[1]);
    std::string result;
    try {
      // A pipe gives its bytes only once, so the rows can come out right only if Load has already
      // taken them into memory.
      result = PixelsOf(*Load("/proc/self/fd/" + std::to_string(ends[0])));
    } catch (const Failure& e) {
      result = e.what();
    }
    close(ends[0]);
    EXPECT_EQ(result, c.result);
  }
}

TEST(TTGALoader, RowsComeInAnyRangeAndStride) {
  TempDir dir;
  for (const bool top_first : {true, false}) {
    SCOPED_TRACE(top_first ? "top first" : "bottom first");
    dir.Write("cel.tga", PatternTGA(50, 40, 2, top_first).Bytes());
    // The budget of 0 leaves the pixels in the file, so each band goes through the path that reads
    // rows from disk. Stored bottom first, rows 7 to 11 of 40 are the file's rows 28 to 32 and
    // have to be placed from the last one back.
    const auto image = Load(dir.Path("cel.tga"), 0);
    const std::string all = PatternPixels(50, 40, 2);
    // Rows 7 to 11 into every other row of a wider buffer, after a margin.
    std::string band(3 + 5 * 400, '-');
    CelSources files(0, 1);
    image->CopyRows(files, 7, 5, reinterpret_cast<std::uint8_t*>(&band[3]),
                    400);
    EXPECT_EQ(band.substr(0, 3), "---");
    // A row is 50 * 3 = 150 bytes in a stride of 400. The 250 bytes after it must keep their '-',
    // or the copy has written outside its rows.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(band.substr(3 + i * 400, 150), all.substr((7 + i) * 150, 150));
      EXPECT_EQ(band.substr(3 + i * 400 + 150, 250), std::string(250, '-'));
    }
  }
}

TEST(TTGALoader, AFileChangedAfterLoadingFailsAsALoadWould) {
  TempDir dir;
  // With 9000 bytes of pixels, the cel is too long to be kept from the first read, so its rows
  // depend on the file as it is when they are copied.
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
    // Written afresh for each case, because the one before has deleted, cut or replaced it.
    dir.Write("c.tga", bytes);
    const auto image = Load(dir.Path("c.tga"));
    c.change(dir);
    EXPECT_THAT([&] { PixelsOf(*image); },
                ThrowsMessage<Failure>(StrEq(c.message)));
    // Clears away a file or a directory alike, and is no error if nothing is there, so the next
    // case can write its file under the same name.
    std::filesystem::remove_all(dir.Path("c.tga"));
  }
}

TEST(TTGALoader, LoadsImagesWithoutPixels) {
  TempDir dir;
  for (auto [w, h] : {std::pair{0, 0}, {0, 7}, {9, 0}}) {
    TGAFixture f = PatternTGA(w, h, 0, false);
    f.id = "an ID that runs past the end";
    std::string bytes = f.Bytes();
    // The header announces a 28-byte ID, which would put the pixels at 46, but the file ends at
    // 20. With no pixels to hold, it must load all the same.
    bytes.resize(20);
    dir.Write("empty.tga", bytes);
    const auto image = Load(dir.Path("empty.tga"));
    EXPECT_EQ(image->Width(), w);
    EXPECT_EQ(image->Height(), h);
    EXPECT_EQ(PixelsOf(*image), "");
  }
}

TEST(TTGALoader, RefusesWithTheExactMessage) {
  TempDir dir;
  const std::string one_row_short = [] {
    std::string b = PatternTGA(4, 3, 2).Bytes();
    // A row is 4 * 3 = 12 bytes, so the file has 42 of the 54 bytes it needs.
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
    // The claim comes to 12,884,508,693 bytes. It must be refused by the size check, which comes
    // before memory for the pixels is allocated.
    f.width = f.height = 65535;
    std::string b = f.Bytes();
    b.resize(100);
    return b;
  }();
  // Both type and depth are wrong here, so the message shows which of them is tested first.
  const std::string rle_32 = With(PatternTGA(2, 2, 0), [](auto& f) {
                               f.image_type = 10;
                               f.depth = 32;
                             }).Bytes();
  const std::string depth_32 =
      With(PatternTGA(2, 2, 0), [](auto& f) { f.depth = 32; }).Bytes();
  const std::string id_past_end = [] {
    TGAFixture f = PatternTGA(1, 1, 0);
    // The file ends right after its ID, at 218 bytes, while the single pixel needs it to reach
    // 221.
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
    // Leaves 24 bytes, enough for header and pixels but not for the 6-byte map between them; the
    // full need is 30. A size check that left out the map would let this through.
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
  // The header is 18 bytes, so 17 fail before any field is looked at. The PNG is long enough to
  // decode as a header, and its third byte, the letter N, is read as the image type.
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
  // A missing directory on the way to the file gives a different message from a missing file in a
  // directory that exists.
  EXPECT_EQ(LoadFailure(dir.Path("absent/absent.tga")), "Invalid filename");
  EXPECT_EQ(LoadFailure(dir.Path("folder.tga")), "File access denied");
}

TEST(TTGALoader, TypeAndDepthMessagesNameTheFileAsGiven) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("art"));
  dir.Write("art/sky.tga", With(PatternTGA(1, 1, 0), [](auto& f) {
                             f.image_type = 1;
                           }).Bytes());
  // The working directory belongs to the whole process, so it is put back for later tests and
  // before the temporary directory is removed. EXPECT_EQ lets the test go on to do so even when
  // the messages differ.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path("art"));
  EXPECT_EQ(LoadFailure("../art/sky.tga"),
            "../art/sky.tga is not a type 2 file !");
  std::filesystem::current_path(cwd);
}

const std::string kCorpus = PLENKART_SOURCE_DIR "/testdata/tga/";

// A file that cannot be opened gives an empty string, which then fails the comparison with pixels
// that are not empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TTGALoader, FilesWrittenByOtherTools) {
  const struct {
    const char* file;
    int width, height;
    const char* message;  // the tail of the message, after the path
    bool right_to_left = false;
  } cases[] = {
      {"200x32_rgb_bl_raw.tga", 200, 32, nullptr},
      {"tga_id_field.tga", 100, 100, nullptr},
      {"true-24-bottom-right.tga", 16, 4, nullptr, true},
      {"rgb24_top_left.tga", 64, 64, nullptr},
      {"dxt-empty.tga", 0, 0, nullptr},
      {"200x32_rgb_bl_rle.tga", 0, 0, " is not a type 2 file !"},
      {"rgb24_top_left_colormap.tga", 0, 0, " is not a type 2 file !"},
      {"dxt-oom-rle.tga", 0, 0, " is not a type 2 file !"},
      {"200x32_rgba_tl_raw.tga", 0, 0, " is not a 24 bit file !"},
      {"b5-unused-cmap.tga", 0, 0, " is not a 24 bit file !"},
      {"dxt-short-header.tga", 0, 0, "Read beyond end of file"},
      {"dxt-no-pixels.tga", 0, 0, "Read beyond end of file"},
  };
  const std::vector<ImageDecoder> decoders = IndependentDecoders();
  // Without a decoder the inner loop would compare nothing and the test would still pass, so an
  // empty list is a failure.
  ASSERT_FALSE(decoders.empty()) << "no independent TGA decoder: install fpc";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + c.file;
    if (c.message != nullptr) {
      const std::string tail = c.message;
      // A tail that starts with a space follows the path in the message; any other is the whole
      // message, as for files that end too soon.
      const std::string expected = tail[0] == ' ' ? path + tail : tail;
      EXPECT_EQ(LoadFailure(path), expected);
      continue;
    }
    const auto image = Load(path);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    const std::string pixels = PixelsOf(*image);
    EXPECT_EQ(pixels.size(), std::size_t(c.width) * c.height * 3);
    if (pixels.empty()) continue;  // nothing for a decoder to show
    // A picture that reads the same both ways could not show the bit; the
    // picture as ImageMagick and Pillow drew it is recorded beside the file.
    if (c.right_to_left) {
      EXPECT_NE(pixels, MirrorRows(pixels, c.width));
      // Drops the four characters of ".tga", so true-24-bottom-right.tga is compared with
      // true-24-bottom-right.bgr.
      const std::string recorded = std::string(c.file, std::strlen(c.file) - 4);
      EXPECT_EQ(pixels, ReadFile(kCorpus + recorded + ".bgr"));
    }
    for (const ImageDecoder& decoder : decoders) {
      std::string decoded = decoder.decode(path);
      // A decoder that ignores bit 0x10 gives each row as stored; turning
      // its rows back must give the picture as drawn.
      if (c.right_to_left && !decoder.right_to_left) {
        decoded = MirrorRows(decoded, c.width);
      }
      EXPECT_EQ(pixels, decoded) << decoder.name;
    }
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
    // The loader itself refuses this run-length encoded file, so the decoders' result for it owes
    // nothing to the code under test.
    const std::string decoded =
        decoder.decode(kCorpus + "200x32_rgb_bl_rle.tga");
    // Tells a decoder that produced nothing apart from one that disagrees about the picture.
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(PixelsOf(*image), decoded);
  }
}

}  // namespace
