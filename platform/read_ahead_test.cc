#include "platform/read_ahead.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "test_support/scoped_switches.h"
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

std::mutex observed_mutex;
std::condition_variable observed_changed;
std::vector<std::string> observed;

void Observe(const std::string& path) {
  const std::lock_guard<std::mutex> lock(observed_mutex);
  observed.push_back(path);
  observed_changed.notify_all();
}

// Whatever is asked, nothing fails and nothing is changed: missing files,
// directories and names the system refuses are passed over, and only a
// regular file is ever opened (a FIFO or a device is the main line's alone).
TEST(ReadAhead, AsksThatCannotBeMetAreIgnored) {
  TempDir dir;
  dir.Write("file", std::string(10000, 'x'));
  std::filesystem::create_directory(dir.Path("dir"));
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  const ScopedWarmObserver observer(Observe);
  {
    ReadAhead helpers;
    helpers.Start();
    ASSERT_TRUE(helpers.Started()) << "too few descriptors for helpers here";
    for (const std::string& name :
         {dir.Path("missing"), dir.Path("dir"), std::string("a\0b", 3),
          dir.Path("fifo"), std::string("/dev/null"), dir.Path("file")}) {
      helpers.Ask({FileRange{name, 0, 4096}, FileRange{name, 4096, 1 << 30}});
    }
    std::unique_lock<std::mutex> lock(observed_mutex);
    ASSERT_TRUE(observed_changed.wait_for(lock, std::chrono::seconds(10), [] {
      return observed.size() >= 2;
    })) << "the helpers opened nothing";
  }
  {
    const std::lock_guard<std::mutex> lock(observed_mutex);
    EXPECT_EQ(observed, std::vector<std::string>(2, dir.Path("file")));
  }
  EXPECT_EQ(dir.ListNames(), "dir fifo file");
  EXPECT_EQ(dir.Read("file"), std::string(10000, 'x'));
}

}  // namespace
