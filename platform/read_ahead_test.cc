#include "platform/read_ahead.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/input_file.h"
#include "test_support/temp_dir.h"

namespace {

// The signal mask of thread `tid` of this process, from /proc.
unsigned long long BlockedSignals(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0)
      return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// An interrupt is always taken by the main line: every helper starts with
// the interrupt signals blocked, and the main line's mask is as it was.
TEST(ReadAhead, HelpersStartWithTheInterruptSignalsBlocked) {
  const std::string main_thread = std::to_string(syscall(SYS_gettid));
  const unsigned long long before = BlockedSignals(main_thread);
  ReadAhead helpers;
  helpers.Start();
  ASSERT_TRUE(helpers.Started()) << "too few descriptors for helpers here";
  int others = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string tid = task.path().filename();
    if (tid == main_thread) continue;
    ++others;
    const unsigned long long mask = BlockedSignals(tid);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
      EXPECT_NE(mask & (1ull << (s - 1)), 0u) << "thread " << tid << " " << s;
    }
  }
  EXPECT_GE(others, 2);
  EXPECT_EQ(BlockedSignals(main_thread), before);
}

// The slots of this process's descriptor table, from /proc.
std::size_t DescriptorSlots() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
  }
  return 0;
}

// Room made once stays: opening that many files later grows nothing, so no
// growth waits for the helpers to let go of the table.
TEST(ReadAhead, RoomForFilesIsMadeAtOnce) {
  const std::size_t before = DescriptorSlots();
  ASSERT_GT(before, 0u);
  const std::size_t wanted = before * 2;
  if (wanted > OpenFilesAllowed()) GTEST_SKIP() << "the limit leaves no room";
  MakeRoomForFiles(wanted);
  EXPECT_GE(DescriptorSlots(), wanted);
}

// Whatever is asked, nothing fails and nothing is changed: missing files,
// directories and names the system refuses are passed over.
TEST(ReadAhead, AsksThatCannotBeMetAreIgnored) {
  TempDir dir;
  dir.Write("file", std::string(10000, 'x'));
  std::filesystem::create_directory(dir.Path("dir"));
  {
    ReadAhead helpers;
    helpers.Start();
    for (const std::string& name : {dir.Path("missing"), dir.Path("dir"),
                                    std::string("a\0b", 3), dir.Path("file")}) {
      helpers.Ask({FileRange{name, 0, 4096}, FileRange{name, 4096, 1 << 30}});
    }
    helpers.Passed(3);
  }
  EXPECT_EQ(dir.ListNames(), "dir file");
  EXPECT_EQ(dir.Read("file"), std::string(10000, 'x'));
}

}  // namespace
