#include "merge/merge_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/failure.h"
#include "platform/output_file.h"
#include "platform/read_ahead.h"
#include "test_support/composition.h"
#include "test_support/scoped_switches.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

class TMergeTest : public ::testing::Test {
 protected:
  TMergeTest() {
    dir_.Write("a.tga", PatternTGA(2, 3, 1).Bytes());
    dir_.Write("b.tga", PatternTGA(4, 1, 2, false).Bytes());
    dir_.Write("bad.tga", "short");
  }

  // Writes `text` as the merge file m.mrg, with every "@" replaced by the
  // temporary directory, and loads it.
  std::string Load(TMerge& merge, std::string text) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
      text.replace(at, 1, dir_.path());
    }
    dir_.Write("m.mrg", text);
    try {
      merge.LoadMergeFile(dir_.Path("m.mrg"));
    } catch (const Failure& e) {
      return e.what();
    }
    return "";
  }

  // The strips as "Name:cel widths" separated by blanks.
  static std::string Describe(const TMerge& merge) {
    std::string text;
    for (const auto& strip : merge.Strips()) {
      text += (text.empty() ? "" : " ") + strip->Name() + ":";
      for (const auto& cel : strip->StripImages()) {
        text += std::to_string(cel->Width());
      }
    }
    return text;
  }

  TempDir dir_;
};

TEST_F(TMergeTest, ReadsStripsAndCelsWhateverTheLineEnds) {
  const struct {
    const char* name;
    const char* text;
    const char* strips;
  } cases[] = {
      {"CR LF", "$STRIP=Walk\r\n$CEL=@/a.tga\r\n$CEL=@/b.tga\r\n$STRIP=fx\r\n",
       "Walk:24 fx:"},
      {"LF", "$STRIP=Walk\n$CEL=@/a.tga\n$CEL=@/b.tga\n$STRIP=fx",
       "Walk:24 fx:"},
      {"CR", "$STRIP=Walk\r$CEL=@/a.tga\r$CEL=@/b.tga\r$STRIP=fx\r",
       "Walk:24 fx:"},
      {"mixed, CR LF LF", "$STRIP=Walk\r\n\n$CEL=@/a.tga\n\r$CEL=@/b.tga",
       "Walk:24"},
      {"ignored lines", "; comment\r\n $CEL=x\r\n\r\nSTRIP=y\r\n$STRIP=s",
       "s:"},
      {"case-free tokens, value case kept",
       "$strip = Hero Walk \r\n$Cel=\t@/a.tga\t", "Hero Walk:2"},
      {"same cel twice, empty strip name",
       "$STRIP=\r\n$CEL=@/a.tga\r\n$CEL=@/a.tga", ":22"},
      {"0x1A ends the text", "$STRIP=s\r\n$CEL=@/a.tga\x1a\r\n$CEL=@/bad.tga",
       "s:2"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMerge merge;
    EXPECT_EQ(Load(merge, c.text), "");
    EXPECT_EQ(Describe(merge), c.strips);
  }
}

TEST_F(TMergeTest, FailsAtTheFirstBadLineAndKeepsWhatWasBuilt) {
  const struct {
    const char* text;
    const char* message;
    const char* strips;
  } cases[] = {
      {"$STRIP=s\r\n\r\n$CEL @/a.tga\r\n",
       "Invalid Line Does not Contain an \"=\". Line 3", "s:"},
      {"\n\n$strips = x\n$STRIP=never", "Unknown Token \"$STRIPS\". Line 3",
       ""},
      {"$CEL=@/a.tga", "$CEL token before $STRIP token !  Line 1", ""},
      {"$CEL=", "$CEL token before $STRIP token !  Line 1", ""},
      {"$STRIP=s\n$CEL=@/a.tga\n$CEL = \t",
       "$CEL token without a file name !  Line 3", "s:2"},
      {"$OUTPUTDIR=  ", "$OUTPUTDIR token without a directory !  Line 1", ""},
      {"$STRIP=s\n$CEL=@/a.tga\n$CEL=@/bad.tga\n$CEL=@/b.tga",
       "Read beyond end of file", "s:2"},
      {"$STRIP=s\n$CEL=@/absent.tga", "File not found", "s:"},
      {"$STRIP=s\n$CEL=@", "File access denied", "s:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMerge merge;
    EXPECT_EQ(Load(merge, c.text), c.message);
    EXPECT_EQ(Describe(merge), c.strips);
  }
}

TEST_F(TMergeTest, MergeFileErrors) {
  std::filesystem::create_directory(dir_.Path("folder.mrg"));
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {dir_.Path("absent.mrg"), "File not found"},
      {dir_.Path("absent/absent.mrg"), "Invalid filename"},
      {dir_.Path("folder.mrg"), "File access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TMerge merge;
    EXPECT_THAT([&] { merge.LoadMergeFile(c.path); },
                ThrowsMessage<Failure>(StrEq(c.message)));
  }
}

TEST_F(TMergeTest, OutputDirAndBaseName) {
  TMerge merge;
  EXPECT_EQ(merge.OutputDir(), std::filesystem::current_path().string() + "/");
  EXPECT_EQ(merge.BaseName(), "");
  EXPECT_EQ(Load(merge,
                 "$OUTPUTDIR = /first\r\n$STRIP=s\r\n$CEL=@/a.tga\r\n"
                 "$OUTPUTDIR=relative/out/\r\n"),
            "");
  EXPECT_EQ(merge.OutputDir(), "relative/out/");
  EXPECT_EQ(merge.BaseName(), "m");
}

// The cels are read again while the image is saved: one changed since the
// load fails there with the message its load would have given, and both
// outputs stay the earlier pair, with temporaries with or without a name.
TEST_F(TMergeTest, ACelChangedBetweenThePhasesFailsTheSaveAndChangesNothing) {
  const std::string big = PatternTGA(64, 64, 3).Bytes();  // not kept
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    const char* message;
  } cases[] = {
      {"deleted",
       [](const TempDir& d) { std::filesystem::remove(d.Path("big.tga")); },
       "File not found"},
      {"cut short",
       [&](const TempDir& d) { d.Write("big.tga", big.substr(0, 4000)); },
       "Read beyond end of file"},
  };
  for (const bool unnamed : {true, false}) {
    const ScopedUnnamedTemporaries temporaries(unnamed);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed" : ", named"));
      dir_.Write("big.tga", big);
      dir_.Write("m.TGA", "earlier image");
      dir_.Write("m.INC", "earlier include file");
      {
        TMerge merge;
        ASSERT_EQ(Load(merge,
                       "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/a.tga\n"
                       "$CEL=@/big.tga\n"),
                  "");
        merge.DoMerge();
        c.change(dir_);
        EXPECT_THAT([&] { merge.SaveMerge(); },
                    ThrowsMessage<Failure>(StrEq(c.message)));
      }
      EXPECT_EQ(dir_.Read("m.TGA"), "earlier image");
      EXPECT_EQ(dir_.Read("m.INC"), "earlier include file");
      EXPECT_EQ(dir_.ListNames().find(".plenkart-"), std::string::npos);
    }
  }
}

// Until SaveMerge ends, the include file written by DoMerge is not in place.
TEST_F(TMergeTest, BothOutputsChangeAtTheEndOfTheSave) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const ScopedUnnamedTemporaries temporaries(unnamed);
    dir_.Write("m.TGA", "earlier image");
    dir_.Write("m.INC", "earlier include file");
    TMerge merge;
    ASSERT_EQ(Load(merge, "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/b.tga\n"), "");
    merge.DoMerge();
    EXPECT_EQ(dir_.Read("m.INC"), "earlier include file");
    merge.SaveMerge();
    EXPECT_EQ(dir_.Read("m.INC"),
              "Const\r\n"
              "     S_LEFT   = 0;\r\n     S_TOP    = 0;\r\n"
              "     S_WIDTH  = 4;\r\n     S_HEIGHT = 1;\r\n"
              "     S_CEL_0_LEFT   = 0;\r\n     S_CEL_0_TOP    = 0;\r\n"
              "     S_CEL_0_WIDTH  = 4;\r\n     S_CEL_0_HEIGHT = 1;\r\n");
    EXPECT_EQ(dir_.Read("m.TGA"), MergedHeader(4, 1) + PatternPixels(4, 1, 2));
    EXPECT_EQ(dir_.ListNames(), "a.tga b.tga bad.tga m.INC m.TGA m.mrg");
  }
}

// The read-ahead decides nothing: a run's failures, messages and outputs are
// the same with the helpers always on, never on, or on once a read is cold.
TEST_F(TMergeTest, TheReadAheadChangesNoOutcome) {
  const std::string big = PatternTGA(64, 64, 3).Bytes();  // not kept
  const struct {
    const char* name;
    const char* merge_file;
    std::function<void(const TempDir&)> between;  // DoMerge and SaveMerge
    std::string message;
  } cases[] = {
      {"complete",
       "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/a.tga\n$CEL=@/big.tga\n"
       "$STRIP=t\n$CEL=@/b.tga\n$CEL=@/big.tga\n",
       nullptr, ""},
      {"missing cel", "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/a.tga\n$CEL=@/none.tga\n",
       nullptr, "File not found"},
      {"bad header", "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/bad.tga\n$CEL=@/a.tga\n",
       nullptr, "Read beyond end of file"},
      {"cel cut short after loading",
       "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/big.tga\n$CEL=@/a.tga\n",
       [&](const TempDir& d) { d.Write("big.tga", big.substr(0, 5000)); },
       "Read beyond end of file"},
  };
  std::string complete_inc, complete_tga;
  for (const ReadAheadMode mode :
       {ReadAheadMode::kNever, ReadAheadMode::kAlways,
        ReadAheadMode::kWhenCold}) {
    const ScopedReadAheadMode read_ahead(mode);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", mode " +
                   std::to_string(static_cast<int>(mode)));
      dir_.Write("big.tga", big);
      dir_.Write("m.TGA", "earlier image");
      dir_.Write("m.INC", "earlier include file");
      std::string message;
      {
        TMerge merge;
        message = Load(merge, c.merge_file);
        if (message.empty()) {
          merge.DoMerge();
          if (c.between) c.between(dir_);
          try {
            merge.SaveMerge();
          } catch (const Failure& e) {
            message = e.what();
          }
        }
      }
      EXPECT_EQ(message, c.message);
      if (!c.message.empty()) {
        EXPECT_EQ(dir_.Read("m.INC"), "earlier include file");
        EXPECT_EQ(dir_.Read("m.TGA"), "earlier image");
      } else if (complete_inc.empty()) {
        complete_inc = dir_.Read("m.INC");
        complete_tga = dir_.Read("m.TGA");
        EXPECT_EQ(complete_tga.size(), 18u + 68 * 128 * 3);
      } else {
        EXPECT_EQ(dir_.Read("m.INC"), complete_inc);
        EXPECT_EQ(dir_.Read("m.TGA"), complete_tga);
      }
      EXPECT_EQ(dir_.ListNames().find(".plenkart-"), std::string::npos);
    }
  }
}

TEST(TMergeLayout, SaveMergeBeforeDoMergeFails) {
  TMerge merge;
  EXPECT_THAT(
      [&] { merge.SaveMerge(); },
      ThrowsMessage<Failure>(StrEq("[Internal] Merged Image not Complete !")));
}

}  // namespace
