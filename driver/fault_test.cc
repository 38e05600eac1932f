// Hostile inputs and real faults on the real binary: a full disk (a small
// tmpfs), resource limits set on the child, broken cels and merge files.
// Every case ends with one "Error - " line or a correct result, the right
// exit status, nothing on standard error and no output file broken.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "test_support/child_process.h"
#include "test_support/composition.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSaving = SavingLine("out/m");
const std::string kOldInc = "earlier include file";
const std::string kOldTga = "earlier image";

void Limit(int resource, rlim_t value) {
  const rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

// Mounts a small tmpfs over a directory for as long as it lives.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    mounted_ =
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

void FillDisk(const TempDir& dir, const std::string& name) {
  FILE* f = fopen(dir.Path(name).c_str(), "wb");
  const std::string block(4096, 'f');
  while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  fclose(f);
}

enum class Outputs { kUnchanged, kBothNew };

struct FaultCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::string after_banner;
  int exit_status;
  Outputs outputs;
  std::function<void()> limit = nullptr;  // in the child, before exec
  bool needs_small_disk = false;
  bool native_only = false;  // the limit would hit a sanitizer or valgrind
  // Standard output: read by the test unless it goes to this file or to a
  // pipe whose reader is gone; the tool's lines are then lost.
  std::string stdout_path = "";
  bool closed_pipe = false;
  // Further checks of what the run left.
  std::function<void(const TempDir&)> check = nullptr;
  bool closed_stdout = false;  // no standard output at all
};

void WriteMerge(const TempDir& dir, const std::string& cel) {
  dir.Write("m.mrg", "$OUTPUTDIR=out\r\n$STRIP=s\r\n$CEL=" + cel + "\r\n");
}

void WriteCel(const TempDir& dir, const std::string& bytes) {
  dir.Write("cel.tga", bytes);
  WriteMerge(dir, "cel.tga");
}

std::string Truncated(const TGAFixture& f, std::size_t size) {
  std::string bytes = f.Bytes();
  bytes.resize(size);
  return bytes;
}

// The outputs of the merge of one 2 x 2 pattern cel, the default of the
// table, both new and describing the same sheet.
void ExpectTheTwoByTwoMerge(const TempDir& d) {
  EXPECT_EQ(d.Read("out/m.INC"),
            "Const\r\n"
            "     S_LEFT   = 0;\r\n     S_TOP    = 0;\r\n"
            "     S_WIDTH  = 2;\r\n     S_HEIGHT = 2;\r\n"
            "     S_CEL_0_LEFT   = 0;\r\n     S_CEL_0_TOP    = 0;\r\n"
            "     S_CEL_0_WIDTH  = 2;\r\n     S_CEL_0_HEIGHT = 2;\r\n");
  EXPECT_EQ(d.Read("out/m.TGA"), MergedHeader(2, 2) + PatternPixels(2, 2, 1));
}

// Puts symbolic link `name` in place of the earlier output out/`name`, the
// earlier bytes moving to real/`name`.
void LinkOutput(const TempDir& d, const std::string& name,
                const std::string& link_target) {
  fs::create_directories(d.Path("real"));
  fs::rename(d.Path("out/" + name), d.Path("real/" + name));
  fs::create_symlink(link_target, d.Path("out/" + name));
}

TEST(Faults, EveryFaultEndsCleanly) {
  const std::string failed_load = kLoading;
  const std::string failed_build = kLoading + kBuilding;
  const std::string failed_save = kLoading + kBuilding + kSaving;
  const std::string success = kLoading + kBuilding + kSaving + "Completed.\r\n";
  const TGAFixture with_id = [] {
    TGAFixture f = PatternTGA(2, 2, 1);
    f.id = std::string(50, 'i');
    return f;
  }();
  const TGAFixture huge = [] {
    TGAFixture f = PatternTGA(1, 1, 1);
    f.width = f.height = 65535;
    return f;
  }();
  const std::vector<FaultCase> cases = {
      {"standard output a pipe whose reader is gone: the run goes on",
       [](const TempDir& d) { WriteCel(d, PatternTGA(2, 2, 1).Bytes()); }, "",
       1, Outputs::kBothNew, nullptr, false, false, "", true,
       ExpectTheTwoByTwoMerge},
      {"standard output a full device: the run goes on",
       [](const TempDir& d) { WriteCel(d, PatternTGA(2, 2, 1).Bytes()); }, "",
       1, Outputs::kBothNew, nullptr, false, false, "/dev/full", false,
       ExpectTheTwoByTwoMerge},
      {"no standard output at all: the run goes on",
       [](const TempDir& d) { WriteCel(d, PatternTGA(2, 2, 1).Bytes()); }, "",
       1, Outputs::kBothNew, nullptr, false, false, "", false,
       ExpectTheTwoByTwoMerge, true},
      {"outputs behind symbolic links, one a chain: written through",
       [](const TempDir& d) {
         WriteCel(d, PatternTGA(2, 2, 1).Bytes());
         LinkOutput(d, "m.TGA", "../real/m.TGA");
         LinkOutput(d, "m.INC", "inc-link");
         fs::create_symlink(d.Path("real/m.INC"), d.Path("out/inc-link"));
       },
       success, 0, Outputs::kBothNew, nullptr, false, false, "", false,
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.Path("out/m.TGA")));
         EXPECT_TRUE(fs::is_symlink(d.Path("out/m.INC")));
         EXPECT_EQ(d.ListNames("real"), "m.INC m.TGA");
         ExpectTheTwoByTwoMerge(d);
       }},
      {"output a dangling symbolic link: the file it names is made",
       [](const TempDir& d) {
         WriteCel(d, PatternTGA(2, 2, 1).Bytes());
         fs::remove(d.Path("out/m.TGA"));
         fs::create_directory(d.Path("real"));
         fs::create_symlink("../real/m.TGA", d.Path("out/m.TGA"));
       },
       success, 0, Outputs::kBothNew, nullptr, false, false, "", false,
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.Path("out/m.TGA")));
         EXPECT_EQ(d.ListNames("real"), "m.TGA");
         ExpectTheTwoByTwoMerge(d);
       }},
      {"output with a second hard link: that name keeps the earlier bytes",
       [](const TempDir& d) {
         WriteCel(d, PatternTGA(2, 2, 1).Bytes());
         fs::create_hard_link(d.Path("out/m.TGA"), d.Path("out/other.TGA"));
       },
       success, 0, Outputs::kBothNew, nullptr, false, false, "", false,
       [](const TempDir& d) {
         EXPECT_EQ(d.Read("out/other.TGA"), kOldTga);
         ExpectTheTwoByTwoMerge(d);
       }},
      {"full disk while writing the image",
       [](const TempDir& d) { WriteCel(d, PatternTGA(150, 150, 1).Bytes()); },
       failed_save + ErrorLine("Disk full"), 1, Outputs::kUnchanged, nullptr,
       true},
      {"full disk while writing the include file",
       [](const TempDir& d) {
         WriteCel(d, PatternTGA(2, 2, 1).Bytes());
         FillDisk(d, "out/filler");
       },
       failed_build + ErrorLine("Disk full"), 1, Outputs::kUnchanged, nullptr,
       true},
      {"file-size limit while writing the image",
       [](const TempDir& d) { WriteCel(d, PatternTGA(100, 100, 1).Bytes()); },
       failed_save + ErrorLine("I/O error 27"), 1, Outputs::kUnchanged,
       [] { Limit(RLIMIT_FSIZE, 4096); }},
      // Both outputs are open while a cel is read at the save: with two
      // descriptors beyond the standard three, none is left for the cel.
      {"no descriptor left for a cel at the save",
       [](const TempDir& d) { WriteCel(d, PatternTGA(64, 64, 1).Bytes()); },
       failed_save + ErrorLine("Too many open files"), 1, Outputs::kUnchanged,
       [] { Limit(RLIMIT_NOFILE, 5); }, false, true},
      {"a sheet four times the memory limit: composed in bands, it completes",
       [](const TempDir& d) {
         d.Write("wide.tga", PatternTGA(6000, 1, 1).Bytes());
         d.Write("high.tga", PatternTGA(1, 6000, 2).Bytes());
         d.Write("m.mrg",
                 "$OUTPUTDIR=out\n$STRIP=a\n$CEL=wide.tga\n$STRIP=b\n"
                 "$CEL=high.tga\n");
       },
       success, 0, Outputs::kBothNew,
       [] { Limit(RLIMIT_AS, rlim_t{24} << 20); }, false, true, "", false,
       [](const TempDir& d) {
         EXPECT_EQ(
             d.Read("out/m.INC"),
             "Const\r\n"
             "     A_LEFT   = 0;\r\n     A_TOP    = 0;\r\n"
             "     A_WIDTH  = 6000;\r\n     A_HEIGHT = 1;\r\n"
             "     A_CEL_0_LEFT   = 0;\r\n     A_CEL_0_TOP    = 0;\r\n"
             "     A_CEL_0_WIDTH  = 6000;\r\n     A_CEL_0_HEIGHT = 1;\r\n"
             "     B_LEFT   = 0;\r\n     B_TOP    = 1;\r\n"
             "     B_WIDTH  = 1;\r\n     B_HEIGHT = 6000;\r\n"
             "     B_CEL_0_LEFT   = 0;\r\n     B_CEL_0_TOP    = 1;\r\n"
             "     B_CEL_0_WIDTH  = 1;\r\n     B_CEL_0_HEIGHT = 6000;\r\n");
         EXPECT_TRUE(
             d.Read("out/m.TGA") ==
             MergedHeader(6000, 6001) +
                 Compose(6000, 6001, {{0, 0, 6000, 1, 1}, {0, 1, 1, 6000, 2}}));
       }},
      {"cel is a directory",
       [](const TempDir& d) {
         fs::create_directory(d.Path("cel.tga"));
         WriteMerge(d, "cel.tga");
       },
       failed_load + ErrorLine("File access denied"), 1, Outputs::kUnchanged},
      {"cel is a FIFO",
       [](const TempDir& d) {
         mkfifo(d.Path("cel.tga").c_str(), 0666);
         WriteMerge(d, "cel.tga");
       },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel cut in the header",
       [](const TempDir& d) {
         WriteCel(d, Truncated(PatternTGA(2, 2, 1), 10));
       },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel cut in the ID field",
       [with_id](const TempDir& d) { WriteCel(d, Truncated(with_id, 30)); },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel cut in the pixels",
       [](const TempDir& d) {
         WriteCel(d, Truncated(PatternTGA(2, 2, 1), 25));
       },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel of 0 bytes", [](const TempDir& d) { WriteCel(d, ""); },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel claiming 65535 x 65535",
       [huge](const TempDir& d) { WriteCel(d, huge.Bytes()); },
       failed_load + ErrorLine("Read beyond end of file"), 1,
       Outputs::kUnchanged},
      {"cel name holding a NUL byte",
       [](const TempDir& d) {
         d.Write("cel.tga", PatternTGA(2, 2, 1).Bytes());
         WriteMerge(d, std::string("cel.tga\0.other", 14));
       },
       failed_load + ErrorLine("Invalid filename"), 1, Outputs::kUnchanged},
      {"merge file is a directory",
       [](const TempDir& d) { fs::create_directory(d.Path("m.mrg")); },
       failed_load + ErrorLine("File access denied"), 1, Outputs::kUnchanged},
      {"merge file holding NUL bytes",
       [](const TempDir& d) {
         d.Write("cel.tga", PatternTGA(2, 2, 1).Bytes());
         d.Write("m.mrg",
                 std::string("\0$CEL\0\r\n$OUTPUTDIR=out\r\n$STRIP=s\0\r\n"
                             "$CEL=cel.tga\r\n\0",
                             51));
       },
       success, 0, Outputs::kBothNew, nullptr, false, false, "", false,
       ExpectTheTwoByTwoMerge},
      {"merge file with a line of 8 MB",
       [](const TempDir& d) {
         d.Write("cel.tga", PatternTGA(2, 2, 1).Bytes());
         d.Write("m.mrg",
                 "; " + std::string(8 << 20, 'x') +
                     "\r\n$OUTPUTDIR=out\r\n$STRIP=s\r\n$CEL=cel.tga\r\n");
       },
       success, 0, Outputs::kBothNew, nullptr, false, false, "", false,
       ExpectTheTwoByTwoMerge},
      {"memory runs out reading a merge file of 32 MiB",
       [](const TempDir& d) { d.Write("m.mrg", std::string(32 << 20, ';')); },
       failed_load + ErrorLine("Out of memory"), 1, Outputs::kUnchanged,
       [] { Limit(RLIMIT_AS, rlim_t{24} << 20); }, false, true},
      {"merge file of 100,000 lines",
       [](const TempDir& d) {
         std::string text;
         for (int i = 1; i < 100000; ++i) text += "; line\n";
         d.Write("m.mrg", text + "$BAD=x");
       },
       failed_load + ErrorLine("Unknown Token \"$BAD\". Line 100000"), 1,
       Outputs::kUnchanged},
  };
  std::string skipped;
  // Also with temporaries that have names from the start, as where the file
  // system gives no unnamed ones: none may be left.
  for (const bool named : {false, true})
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporaries" : ""));
      if (c.native_only && (kSanitized || ToolIsWrapped())) continue;
      TempDir dir;
      fs::create_directory(dir.Path("out"));
      std::unique_ptr<SmallDisk> disk;
      if (c.needs_small_disk) {
        disk = std::make_unique<SmallDisk>(dir.Path("out"));
        if (!disk->mounted()) {
          // The same path is covered in-process by the full-disk seam.
          if (!named)
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
          continue;
        }
      }
      chmod(dir.Path("out").c_str(), 0777);
      dir.Write("out/m.INC", kOldInc);
      dir.Write("out/m.TGA", kOldTga);
      c.prepare(dir);
      const std::string listing = dir.ListNames("out");

      ChildOptions options;
      options.working_directory = dir.path();
      options.before_exec = c.limit;
      options.stdout_path = c.stdout_path;
      options.closed_pipe = c.closed_pipe;
      options.closed = c.closed_stdout;
      const ChildResult r = RunChild(
          SeamedToolCommand({"m.mrg"}, {.named_temporaries = named}), options);
      EXPECT_EQ(r.signal, 0);
      const bool lines_lost =
          c.closed_pipe || c.closed_stdout || !c.stdout_path.empty();
      EXPECT_EQ(r.out, lines_lost ? "" : kBanner + c.after_banner);
      if (lines_lost) {
        // Why the lines were lost, in the system's words.
        EXPECT_EQ(r.err, std::string("plenkart: standard output: ") +
                             (c.closed_pipe     ? "Broken pipe"
                              : c.closed_stdout ? "Bad file descriptor"
                                                : "No space left on device") +
                             "\n");
      } else if (c.after_banner.find("Error - ") == std::string::npos) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_TRUE(IsOneDiagnosticLine(r.err, "m.mrg")) << r.err;
      }
      EXPECT_EQ(r.exit_status, c.exit_status);
      EXPECT_EQ(dir.ListNames("out"), listing);  // no temporary left
      if (c.outputs == Outputs::kUnchanged) {
        EXPECT_EQ(dir.Read("out/m.INC"), kOldInc);
        EXPECT_EQ(dir.Read("out/m.TGA"), kOldTga);
      }
      // A case whose outputs are new says what they hold.
      EXPECT_EQ(c.check != nullptr, c.outputs == Outputs::kBothNew);
      if (c.check) c.check(dir);
    }
  if (!skipped.empty()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (not root, or no mount "
                    "rights), so these cases did not run: "
                 << skipped;
  }
}

void PrepareOutputs(const TempDir& dir) {
  fs::create_directory(dir.Path("out"));
  dir.Write("out/m.INC", kOldInc);
  dir.Write("out/m.TGA", kOldTga);
}

// A PNG sheet under a limit on address space (ulimit -v), from a little
// more than the run needs to 4 GB, on machines taken to have 8 to 32
// processors: every helper compressing would have reserved a heap of 64
// MiB of its own, and a limit that lets some of them start leaves the run
// none for a cel.
TEST(Faults, APngSheetCompletesUnderALimitOnAddressSpace) {
  if (ToolIsWrapped() || kSanitized) {
    GTEST_SKIP() << "a wrapper or a sanitizer needs address space of its own";
  }
  TempDir dir;
  // Noise, which deflate cannot shrink: each piece's output grows as large
  // as its input.
  TGAFixture noise = PatternTGA(2000, 2000, 1);
  std::uint32_t state = 1;
  for (char& byte : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  dir.Write("c.tga", noise.Bytes());
  dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
  for (const int processors : {8, 15, 32}) {
    for (const rlim_t megabytes : {300, 600, 1000, 4000}) {
      SCOPED_TRACE(std::to_string(processors) + " processors, " +
                   std::to_string(megabytes) + " MB");
      ChildOptions options;
      options.working_directory = dir.path();
      options.before_exec = [megabytes] {
        Limit(RLIMIT_AS, megabytes * 1000 * 1000);
      };
      const ChildResult r = RunChild(
          SeamedToolCommand({"--png", "m.mrg"}, {.processors = processors}),
          options);
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }
  }
}

// Whether process `pid` opens `path` within a few seconds.
bool WaitUntilOpen(int pid, const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < give_up) {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(entry.path(), error) == path) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// A cel changed after its load fails the save with the message its load
// would have given. The merge file names the cel and then a FIFO: the tool
// has loaded the cel once it opens the FIFO, and waits there while the test
// changes the cel.
TEST(Faults, ACelChangedBetweenLoadAndSaveChangesNeitherOutput) {
  const std::string cel = PatternTGA(64, 64, 1).Bytes();  // not kept
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    const char* message;
    const char* diagnostic;
    const char* decoded_diagnostic = nullptr;  // with --alpha, if other
  } cases[] = {
      {"deleted", [](const TempDir& d) { fs::remove(d.Path("cel.tga")); },
       "File not found",
       "plenkart: m.mrg:4: cel.tga: No such file or directory\n"},
      {"cut short",
       [&](const TempDir& d) { d.Write("cel.tga", cel.substr(0, 5000)); },
       "Read beyond end of file",
       "plenkart: m.mrg:4: cel.tga: the file holds 5000 bytes, where its "
       "header promises 64 x 64 pixels ending at byte 12306\n",
       "plenkart: m.mrg:4: cel.tga: the file holds 5000 bytes, fewer than its "
       "pixels need since it was loaded\n"},
  };
  // The 24-bit sheet reads the cel's rows as they are stored, the 32-bit one
  // decodes them.
  for (const bool alpha : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (alpha ? ", --alpha" : ""));
      TempDir dir;
      PrepareOutputs(dir);
      dir.Write("cel.tga", cel);
      ASSERT_EQ(mkfifo(dir.Path("hold.tga").c_str(), 0666), 0);
      // The changed cel is not the first: its own line is named.
      dir.Write("small.tga", PatternTGA(2, 2, 3).Bytes());
      dir.Write("m.mrg",
                "$OUTPUTDIR=out\n$STRIP=s\n$CEL=small.tga\n$CEL=cel.tga\n"
                "$CEL=hold.tga\n");
      ChildOptions options;
      options.working_directory = dir.path();
      // Held open for reading and writing, the FIFO has a writer before the
      // tool opens it (one that came later could find the tool gone, having
      // read no bytes), and never blocks this test.
      const int hold = open(dir.Path("hold.tga").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(hold, 0);
      RunningChild child(
          ToolCommand(alpha ? std::vector<std::string>{"--alpha", "m.mrg"}
                            : std::vector<std::string>{"m.mrg"}),
          options);
      // Once the tool (not the child before its exec, which holds this
      // test's descriptors) holds the FIFO, it has loaded the cel before it.
      ASSERT_TRUE(child.WaitForOutput(kLoading));
      ASSERT_TRUE(WaitUntilOpen(child.pid(), dir.Path("hold.tga")));
      c.change(dir);
      const std::string held = PatternTGA(2, 2, 2).Bytes();
      EXPECT_EQ(write(hold, held.data(), held.size()),
                static_cast<ssize_t>(held.size()));
      close(hold);
      const ChildResult r = child.Wait();
      EXPECT_EQ(r.out, kBanner + kLoading + kBuilding + kSaving +
                           ErrorLine(c.message));
      EXPECT_EQ(r.err, alpha && c.decoded_diagnostic ? c.decoded_diagnostic
                                                     : c.diagnostic);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA");
      EXPECT_EQ(dir.Read("out/m.INC"), kOldInc);
      EXPECT_EQ(dir.Read("out/m.TGA"), kOldTga);
    }
}

// Whether each page of a file is in the system's cache.
std::vector<bool> CachedPages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages =
      (static_cast<std::size_t>(st.st_size) + page - 1) / page;
  void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                   MAP_SHARED, fd, 0);
  std::vector<unsigned char> resident(pages);
  mincore(map, static_cast<std::size_t>(st.st_size), resident.data());
  munmap(map, static_cast<std::size_t>(st.st_size));
  close(fd);
  std::vector<bool> cached;
  for (const unsigned char r : resident) cached.push_back((r & 1) != 0);
  return cached;
}

// A cel whose first pages alone are in the cache (as after a build that
// read only its header, or memory pressure): the read that takes what is
// cached stops within a row, and the rest of the rows must go on from the
// byte where it stopped.
TEST(Faults, ACelWhoseFirstPagesAloneAreCachedIsReadWhole) {
  TempDir dir;
  PrepareOutputs(dir);
  const TGAFixture cel = PatternTGA(1000, 50, 1);  // rows of 3000 bytes
  dir.Write("cel.tga", cel.Bytes());
  WriteMerge(dir, "cel.tga");
  const int fd = open(dir.Path("cel.tga").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  fsync(fd);
  constexpr off_t kCachedBytes = 3 * 4096;
  posix_fadvise(fd, kCachedBytes, 0, POSIX_FADV_DONTNEED);
  close(fd);
  const std::vector<bool> cached = CachedPages(dir.Path("cel.tga"));
  if (!cached[0] || cached.back()) {
    GTEST_SKIP() << "the file system keeps every page (tmpfs?)";
  }
  const ChildResult r = RunTool({"m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(dir.Read("out/m.TGA") ==
              MergedHeader(1000, 50) + PatternPixels(1000, 50, 1));
}

// Interrupts on the real binary: the run ends by the same signal, leaves no
// temporary behind, and both outputs are the earlier pair. Not under
// valgrind, which handles the signals itself.
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

TEST(Interrupts, WhileLoadingNothingChanges) {
  for (const int signal_number : kInterrupts) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    PrepareOutputs(dir);
    // The cel is a FIFO that this test holds open without writing: loading
    // waits on it for as long as the test likes.
    ASSERT_EQ(mkfifo(dir.Path("cel.tga").c_str(), 0666), 0);
    const int writer = open(dir.Path("cel.tga").c_str(), O_RDWR);
    WriteMerge(dir, "cel.tga");
    ChildOptions options;
    options.working_directory = dir.path();
    RunningChild child(ToolCommand({"m.mrg"}), options);
    ASSERT_TRUE(child.WaitForOutput(kLoading));
    kill(child.pid(), signal_number);
    const ChildResult r = child.Wait();
    close(writer);
    EXPECT_EQ(r.signal, signal_number);
    EXPECT_EQ(r.out, kBanner + kLoading);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA");
    EXPECT_EQ(dir.Read("out/m.INC"), kOldInc);
    EXPECT_EQ(dir.Read("out/m.TGA"), kOldTga);
  }
}

// A signal that whoever started the tool ignores (nohup, trap '' HUP)
// stays ignored: the run goes on to its end.
TEST(Interrupts, ASignalTheCallerIgnoresStaysIgnored) {
  if (ToolIsWrapped()) GTEST_SKIP() << "a wrapper would take the signals";
  for (const int signal_number : kInterrupts) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    PrepareOutputs(dir);
    ASSERT_EQ(mkfifo(dir.Path("cel.tga").c_str(), 0666), 0);
    WriteMerge(dir, "cel.tga");
    ChildOptions options;
    options.working_directory = dir.path();
    options.before_exec = [signal_number] { signal(signal_number, SIG_IGN); };
    // Held open for reading and writing, the FIFO never blocks this test.
    const int writer = open(dir.Path("cel.tga").c_str(), O_RDWR);
    RunningChild child(ToolCommand({"m.mrg"}), options);
    ASSERT_TRUE(child.WaitForOutput(kLoading)) << child.Wait().out;
    // The bytes go to the FIFO once the tool holds it: a FIFO's bytes go
    // when the last of its descriptors closes.
    ASSERT_TRUE(WaitUntilOpen(child.pid(), dir.Path("cel.tga")));
    kill(child.pid(), signal_number);
    const std::string cel = PatternTGA(2, 2, 1).Bytes();
    EXPECT_EQ(write(writer, cel.data(), cel.size()),
              static_cast<ssize_t>(cel.size()));
    close(writer);
    const ChildResult r = child.Wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out,
              kBanner + kLoading + kBuilding + kSaving + "Completed.\r\n");
    ExpectTheTwoByTwoMerge(dir);
  }
}

// Bytes written so far to the largest file that process `pid` holds open in
// `dir`, named or not: the image's temporary once the save is under way.
std::uintmax_t LargestOpenFileIn(int pid, const std::string& dir) {
  std::uintmax_t largest = 0;
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.string().rfind(dir + "/", 0) != 0) continue;
    struct stat st;
    if (stat(entry.path().c_str(), &st) == 0) {
      largest = std::max<std::uintmax_t>(largest, st.st_size);
    }
  }
  return largest;
}

// The tool is caught with the image's temporary partly written: stopped
// there, sent the signal, then let go. SIGKILL, which no process can catch,
// leaves nothing either: the temporaries have no name before the commit.
// Where the file system gives no unnamed files the temporaries have names
// from the start, and the handler removes them.
TEST(Interrupts, WhileSavingNeitherOutputChangesAndNothingIsLeft) {
  if (ToolIsWrapped()) GTEST_SKIP() << "a wrapper would take the signals";
  struct Case {
    int signal_number;
    bool named;
  };
  for (const Case c :
       {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false},
        Case{SIGKILL, false}, Case{SIGINT, true}, Case{SIGTERM, true},
        Case{SIGHUP, true}}) {
    const int signal_number = c.signal_number;
    SCOPED_TRACE(std::string(strsignal(signal_number)) +
                 (c.named ? ", named temporaries" : ""));
    bool caught = false;
    // A sheet of 8192 x 8192 (192 MiB) takes a tenth of a second or more to
    // write; should a run still finish before it is caught, try again.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      TempDir dir;
      PrepareOutputs(dir);
      dir.Write("cel.tga", PatternTGA(2048, 2048, 1).Bytes());
      std::string merge_file = "$OUTPUTDIR=out\n";
      for (int strip = 0; strip < 4; ++strip) {
        merge_file += "$STRIP=s\n";
        for (int cel = 0; cel < 4; ++cel) merge_file += "$CEL=cel.tga\n";
      }
      dir.Write("m.mrg", merge_file);
      ChildOptions options;
      options.working_directory = dir.path();
      RunningChild child(
          SeamedToolCommand({"m.mrg"}, {.named_temporaries = c.named}),
          options);
      ASSERT_TRUE(child.WaitForOutput(kSaving));
      // Polled until the image's temporary holds a few MiB; a run that ends
      // first closes it, and the wait gives up.
      constexpr std::uintmax_t kUnderWay = std::uintmax_t{4} << 20;
      const auto give_up = std::chrono::steady_clock::now() + 3s;
      while (std::chrono::steady_clock::now() < give_up &&
             LargestOpenFileIn(child.pid(), dir.Path("out")) < kUnderWay) {
        std::this_thread::sleep_for(100us);
      }
      kill(child.pid(), SIGSTOP);
      caught = LargestOpenFileIn(child.pid(), dir.Path("out")) >= kUnderWay;
      kill(child.pid(), signal_number);
      kill(child.pid(), SIGCONT);
      const ChildResult r = child.Wait();
      if (!caught) continue;
      EXPECT_EQ(r.signal, signal_number);
      EXPECT_EQ(r.out, kBanner + kLoading + kBuilding + kSaving);
      EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA");
      EXPECT_EQ(dir.Read("out/m.INC"), kOldInc);
      EXPECT_EQ(dir.Read("out/m.TGA"), kOldTga);
    }
    EXPECT_TRUE(caught) << "the save was never caught half way";
  }
}

}  // namespace
