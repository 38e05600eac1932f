#include "merge/merge_job.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/failure.h"
#include "platform/output_file.h"
#include "platform/read_ahead.h"
#include "test_support/composition.h"
#include "test_support/descriptor_limit.h"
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

  // Writes `count` cels too large to be kept in memory, and gives the merge
  // file lines that put them in one strip.
  std::string ManyCels(int count) {
    std::string text = "$OUTPUTDIR=@\n$STRIP=s\n";
    for (int i = 0; i < count; ++i) {
      const std::string name = std::string("c").append(std::to_string(i));
      dir_.Write(name + ".tga", PatternTGA(64, 64, i).Bytes());
      text.append("$CEL=@/").append(name).append(".tga\n");
    }
    return text;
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
    const std::uint64_t started = HelpersEverStarted();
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
    if (mode == ReadAheadMode::kAlways) {
      EXPECT_GT(HelpersEverStarted(), started) << "no helper ran";
    }
  }
}

// What the helpers were about to open. A helper about to open `hold` waits
// there until `released` (or 10 s), as one waiting on a slow share would.
struct Warmed {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> paths;
  std::string hold;
  int holding = 0;
  bool released = false;
};
Warmed warmed;

void ObserveWarm(const std::string& path) {
  std::unique_lock<std::mutex> lock(warmed.mutex);
  warmed.paths.push_back(path);
  warmed.changed.notify_all();
  if (path != warmed.hold) return;
  ++warmed.holding;
  warmed.changed.notify_all();
  warmed.changed.wait_for(lock, std::chrono::seconds(10),
                          [] { return warmed.released; });
  --warmed.holding;
  warmed.changed.notify_all();
}

void ResetWarmed(const std::string& hold = "") {
  const std::lock_guard<std::mutex> lock(warmed.mutex);
  warmed.paths.clear();
  warmed.hold = hold;
  warmed.released = false;
}

// Writes `bytes` into the FIFO `path` once `ready` has returned. The writer
// has the FIFO open when the constructor returns, as `cat cel.tga > path`
// would have by the time a reader looks; a reader of its own, which never
// reads, lets it get there first.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string bytes,
             std::function<void()> ready)
      : keeper_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        writer_(open(path.c_str(), O_WRONLY | O_CLOEXEC)),
        thread_([this, bytes = std::move(bytes), ready = std::move(ready)] {
          ready();
          for (std::size_t done = 0; writer_ >= 0 && done < bytes.size();) {
            const ssize_t n =
                write(writer_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
          }
          if (writer_ >= 0) close(writer_);
        }) {}
  ~FifoWriter() {
    thread_.join();
    if (keeper_ >= 0) close(keeper_);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  int keeper_;
  int writer_;
  std::thread thread_;
};

// A FIFO among the cels is opened once, by the loading line: a helper that
// opened it ahead would let a writer waiting for a reader go on, and break
// its pipe on closing it. The loading line is held at an earlier FIFO
// cel meanwhile, so that the helpers get there first.
TEST_F(TMergeTest, HelpersNeverOpenAFifoCel) {
  const ScopedReadAheadMode read_ahead(ReadAheadMode::kAlways);
  const ScopedWarmObserver observer(ObserveWarm);
  ResetWarmed();
  dir_.Write("c.tga", PatternTGA(64, 64, 3).Bytes());
  const std::string gate = dir_.Path("gate.tga");
  const std::string fifo = dir_.Path("pipe.tga");
  ASSERT_EQ(mkfifo(gate.c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::uint64_t started = HelpersEverStarted();
  std::string message;
  {
    const FifoWriter pipe_writer(fifo, PatternTGA(3, 2, 7).Bytes(), [] {});
    // The gate opens once a helper has warmed the cel after it (on a loaded
    // machine that may take a while), and a little later, so that the
    // helpers get past the FIFO too.
    const FifoWriter gate_writer(gate, PatternTGA(2, 2, 5).Bytes(), [this] {
      std::unique_lock<std::mutex> lock(warmed.mutex);
      warmed.changed.wait_for(lock, std::chrono::seconds(20), [this] {
        return std::find(warmed.paths.begin(), warmed.paths.end(),
                         dir_.Path("c.tga")) != warmed.paths.end();
      });
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    TMerge merge;
    message = Load(merge,
                   "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/gate.tga\n$CEL=@/c.tga\n"
                   "$CEL=@/pipe.tga\n$CEL=@/c.tga\n");
    if (message.empty()) {
      ASSERT_EQ(merge.Strips().size(), 1u);
      EXPECT_EQ(Describe(merge), "s:264364");
    }
  }
  EXPECT_EQ(message, "");
  EXPECT_GT(HelpersEverStarted(), started) << "no helper ran";
  const std::lock_guard<std::mutex> lock(warmed.mutex);
  EXPECT_NE(
      std::find(warmed.paths.begin(), warmed.paths.end(), dir_.Path("c.tga")),
      warmed.paths.end());
  for (const std::string& path : warmed.paths) {
    EXPECT_NE(path, fifo);
    EXPECT_NE(path, gate);
  }
}

// Started with nearly every descriptor taken (as a build driver may leave
// them), a run completes: the helpers count what is in use, and leave the
// main line the room it needs.
TEST_F(TMergeTest, HelpersLeaveInheritedDescriptorsToTheMainLine) {
  std::string text = ManyCels(40);
  for (const ReadAheadMode mode :
       {ReadAheadMode::kAlways, ReadAheadMode::kWhenCold}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const ScopedReadAheadMode read_ahead(mode);
    dir_.Write("m.TGA", "earlier image");
    std::vector<int> inherited;
    for (int fd; (fd = dup(0)) >= 0 && fd < 77;) inherited.push_back(fd);
    const std::uint64_t started = HelpersEverStarted();
    std::string message;
    {
      DescriptorLimit limit(3);  // 77 of 80 in use
      ASSERT_TRUE(limit.lowered());
      TMerge merge;
      message = Load(merge, text);
      try {
        if (message.empty()) {
          merge.DoMerge();
          merge.SaveMerge();
        }
      } catch (const Failure& e) {
        message = e.what();
      }
    }
    for (const int fd : inherited) close(fd);
    EXPECT_EQ(message, "");
    EXPECT_EQ(HelpersEverStarted(), started);
    EXPECT_EQ(dir_.Read("m.TGA").size(), 18u + 40 * 64 * 64 * 3);
  }
}

// A failing line is reported at once, whatever a helper is waiting on: the
// run does not wait for a helper that opens a cel it never reaches. The
// loading line is held at a FIFO cel until a helper waits on slow.tga.
TEST_F(TMergeTest, AFailureIsReportedWithoutWaitingForAHelper) {
  const ScopedReadAheadMode read_ahead(ReadAheadMode::kAlways);
  const ScopedWarmObserver observer(ObserveWarm);
  dir_.Write("slow.tga", PatternTGA(64, 64, 1).Bytes());
  ResetWarmed(dir_.Path("slow.tga"));
  const std::string gate = dir_.Path("gate.tga");
  ASSERT_EQ(mkfifo(gate.c_str(), 0644), 0);
  bool held = false;
  std::string message;
  std::chrono::steady_clock::duration took{};
  {
    const FifoWriter gate_writer(gate, PatternTGA(3, 2, 7).Bytes(), [&] {
      std::unique_lock<std::mutex> lock(warmed.mutex);
      held = warmed.changed.wait_for(lock, std::chrono::seconds(5),
                                     [] { return warmed.holding > 0; });
    });
    TMerge merge;
    const auto start = std::chrono::steady_clock::now();
    message = Load(merge,
                   "$OUTPUTDIR=@\n$STRIP=s\n$CEL=@/gate.tga\n$CEL=@/bad.tga\n"
                   "$CEL=@/slow.tga\n");
    took = std::chrono::steady_clock::now() - start;
  }
  {
    // Let the helper go, and see it out of the observer before the test ends.
    std::unique_lock<std::mutex> lock(warmed.mutex);
    warmed.released = true;
    warmed.changed.notify_all();
    warmed.changed.wait(lock, [] { return warmed.holding == 0; });
  }
  EXPECT_TRUE(held) << "no helper reached slow.tga";
  EXPECT_EQ(message, "Read beyond end of file");
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(TMergeLayout, SaveMergeBeforeDoMergeFails) {
  TMerge merge;
  EXPECT_THAT(
      [&] { merge.SaveMerge(); },
      ThrowsMessage<Failure>(StrEq("[Internal] Merged Image not Complete !")));
}

}  // namespace
