/*
 * Checks LayOut against whole layouts written as one line of text. Strips makes image files of the
 * wanted sizes in a temporary folder and loads them as real cels, LayOut places them, and Describe
 * turns the result into text that a failing case shows in full. PowerOfTwoAtLeast is also tested
 * by itself.
 */
#include "merge/layout.h"

#include <gtest/gtest.h>

#include "image/cel_loader.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// Strips of cels of the given sizes, from files made here.
class Strips {
 public:
  explicit Strips(const std::vector<std::vector<std::pair<int, int>>>& sizes) {
    // Rises once per cel, so file names are unique. Strip names may repeat after an empty strip,
    // which does no harm as LayOut does not read them.
    int n = 0;
    for (const auto& cels : sizes) {
      strips_.push_back(std::make_unique<TStrip>(std::to_string(n) + "s"));
      for (const auto& [w, h] : cels) {
        const std::string name = std::to_string(n++) + ".tga";
        dir_.Write(name, PatternTGA(w, h, n).Bytes());
        strips_.back()->AddTGA(LoadCel(dir_.Path(name), kPlainCels, sources_));
      }
    }
  }
  const std::vector<std::unique_ptr<TStrip>>& get() const { return strips_; }

 private:
  // Members are destroyed in reverse order, so the strips with their cels go before the sources
  // and the folder they were loaded from.
  TempDir dir_;
  CelSources sources_{0, 1};
  std::vector<std::unique_ptr<TStrip>> strips_;
};

std::string Text(const Rectangle& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.width) + "x" + std::to_string(r.height);
}

// Every strip's and cel's rectangle, and each cel's extrusion.
std::string Describe(const Layout& layout) {
  std::string text =
      std::to_string(layout.width) + "x" + std::to_string(layout.height) + ":";
  for (const PlacedStrip& strip : layout.strips) {
    text += " [" + Text(strip.area);
    for (const PlacedCel& cel : strip.cels) {
      text += " (" + Text(cel.area);
      const Extrusion& e = cel.extrude;
      // Written only when some side is extruded. The digits are left, right, top and bottom run
      // together, so the cases keep to extrusions below 10.
      if (e.left || e.right || e.top || e.bottom) {
        text += " e" + std::to_string(e.left) + std::to_string(e.right) +
                std::to_string(e.top) + std::to_string(e.bottom);
      }
      text += ")";
    }
    text += "]";
  }
  return text;
}

TEST(LayOut, PlacesEveryStripAndCel) {
  // The empty strip in the middle shows that it takes neither rows nor a gap: the strip after it
  // has the same top.
  const std::vector<std::vector<std::pair<int, int>>> walk_fx = {
      {{32, 48}, {16, 40}}, {}, {{8, 8}}};
  // For padding 3 and extrusion 3 the gap is max(3, 2 * 3) = 6: the second cel starts at 3 + 32 +
  // 6 = 41, the strip is 41 + 16 - 3 = 54 wide and the sheet 3 + 54 + 3 = 60. With padding 5 and
  // extrusion 2 the padding wins, max(5, 4) = 5. A cel of width 0 still has a gap after it: 1 + 0
  // + 2 = 3.
  const struct {
    const char* name;
    std::vector<std::vector<std::pair<int, int>>> strips;
    LayoutRule rule;
    std::string layout;
  } cases[] = {
      {"flush, a strip without cels taking no room",
       walk_fx,
       {},
       "48x56: [0,0 48x48 (0,0 32x48) (32,0 16x40)] [0,48 0x0] [0,48 8x8 "
       "(0,48 8x8)]"},
      {"strips 100, 40 and 70 wide",
       {{{100, 1}}, {{40, 1}}, {{70, 1}}},
       {},
       "100x3: [0,0 100x1 (0,0 100x1)] [0,1 40x1 (0,1 40x1)] [0,2 70x1 (0,2 "
       "70x1)]"},
      {"no strip", {}, {3, 1, true}, "0x0:"},
      {"padded",
       walk_fx,
       {2, 0, false},
       "54x62: [2,2 50x48 (2,2 32x48) (36,2 16x40)] [2,52 0x0] [2,52 8x8 "
       "(2,52 8x8)]"},
      {"padded and extruded, the gaps grown for both cels' extrusion",
       walk_fx,
       {3, 3, false},
       "60x68: [3,3 54x48 (3,3 32x48 e3333) (41,3 16x40 e3333)] [3,57 0x0] "
       "[3,57 8x8 (3,57 8x8 e3333)]"},
      {"padded past twice the extrusion",
       walk_fx,
       {5, 2, false},
       "63x71: [5,5 53x48 (5,5 32x48 e2222) (42,5 16x40 e2222)] [5,58 0x0] "
       "[5,58 8x8 (5,58 8x8 e2222)]"},
      {"a cel of width 0 extrudes nothing",
       {{{0, 4}, {2, 2}}},
       {1, 1, false},
       "6x6: [1,1 4x4 (1,1 0x4) (3,1 2x2 e1111)]"},
      {"powers of two",
       walk_fx,
       {0, 0, true},
       "64x64: [0,0 48x48 (0,0 32x48) (32,0 16x40)] [0,48 0x0] [0,48 8x8 (0,48 "
       "8x8)]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must live as long as the layout, which points into these strips.
    const Strips strips(c.strips);
    EXPECT_EQ(Describe(LayOut(strips.get(), c.rule)), c.layout);
  }
}

// Covers 0, exact powers, which stay as they are, and values between, which go up: 32769 is one
// past a power and doubles it to 65536.
TEST(LayOut, PowersOfTwo) {
  EXPECT_EQ(PowerOfTwoAtLeast(0), 0);
  EXPECT_EQ(PowerOfTwoAtLeast(1), 1);
  EXPECT_EQ(PowerOfTwoAtLeast(3), 4);
  EXPECT_EQ(PowerOfTwoAtLeast(32768), 32768);
  EXPECT_EQ(PowerOfTwoAtLeast(32769), 65536);
}

}  // namespace
