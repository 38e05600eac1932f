#include "platform/file_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/failure.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "test_support/descriptor_limit.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Runs `operation` as user nobody where the tests run as root, who would
// pass every permission check.
void AsAnotherUser(const std::function<void()>& operation) {
  const bool root = geteuid() == 0;
  // Only the effective user changes; the real one stays root, which is what allows the switch
  // back.
  if (root && seteuid(kNobody) != 0) throw std::runtime_error("seteuid");
  struct Back {
    bool root;
    // Runs while the expected exception unwinds as well. Going on as nobody would falsify every
    // later test, so a failed return ends the process.
    ~Back() {
      if (root && seteuid(0) != 0) std::abort();
    }
  } back{root};
  operation();
}

// A tmpfs of 64 KiB mounted over `dir` for as long as it lives, read-only
// if asked; `mounted()` is false where the tests may not mount.
class SmallMount {
 public:
  SmallMount(const std::string& dir, bool read_only) : dir_(dir) {
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", read_only ? MS_RDONLY : 0,
                     "size=64k,mode=0777") == 0;
  }
  ~SmallMount() {
    if (mounted_) umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The failure may come from opening, writing or committing; the cases do not tell these apart.
void WriteOut(const std::string& path, std::size_t bytes) {
  OutputFile file(path);
  const std::string block(bytes, 'x');
  file.Write(block.data(), block.size());
  OutputFile::CommitTogether({&file});
}

// Each message comes from a real failure of the system, met opening,
// writing or renaming a file as the tool does.
TEST(FileErrorMessage, RealFailuresGiveTheFixedTexts) {
  TempDir dir;
  dir.Write("file.tga", "x");
  fs::create_directory(dir.Path("sub"));
  fs::create_directory(dir.Path("small"));
  fs::create_directory(dir.Path("read-only"));
  fs::create_directory(dir.Path("shared"));
  chmod(dir.Path("shared").c_str(), 01777);
  dir.Write("shared/theirs.tga", "root's");
  chmod(dir.Path("shared/theirs.tga").c_str(), 0666);
  dir.Write("closed.tga", "x");
  chmod(dir.Path("closed.tga").c_str(), 0);
  fs::create_symlink("loop-b", dir.Path("loop-a"));
  fs::create_symlink("loop-a", dir.Path("loop-b"));
  const bool root = geteuid() == 0;
  const SmallMount read_only(dir.Path("read-only"), true);
  const SmallMount small(dir.Path("small"), false);
  const struct {
    const char* name;
    std::function<void()> fail;
    const char* message;
    bool possible = true;  // this machine lets the test make the failure
  } cases[] = {
      {"a missing file", [&] { InputFile f(dir.Path("absent.tga")); },
       "File not found"},
      {"a missing directory",
       [&] { InputFile f(dir.Path("no-such-dir/absent.tga")); },
       "Invalid filename"},
      {"a file where a directory is expected",
       [&] { InputFile f(dir.Path("file.tga/absent.tga")); },
       "Invalid filename"},
      {"an output in a missing directory",
       [&] { WriteOut(dir.Path("no-such-dir/m.TGA"), 1); }, "Invalid filename"},
      {"no descriptor left",
       [&] {
         DescriptorLimit limit(0);
         InputFile f(dir.Path("file.tga"));
       },
       "Too many open files"},
      {"a directory as a cel", [&] { InputFile f(dir.Path("sub")); },
       "File access denied"},
      {"a file that may not be read",
       [&] { AsAnotherUser([&] { InputFile f(dir.Path("closed.tga")); }); },
       "File access denied", root},
      {"a file of another user in a sticky directory",
       [&] {
         AsAnotherUser([&] { WriteOut(dir.Path("shared/theirs.tga"), 1); });
       },
       "File access denied", root},
      {"a read-only file system",
       [&] { WriteOut(dir.Path("read-only/m.TGA"), 1); }, "File access denied",
       read_only.mounted()},
      {"a full disk", [&] { WriteOut(dir.Path("small/m.TGA"), 1 << 20); },
       "Disk full", small.mounted()},
      {"a name too long", [&] { InputFile f(dir.Path(std::string(300, 'n'))); },
       "I/O error 36"},
      {"a file-size limit",
       [&] {
         const auto old_handler = signal(SIGXFSZ, SIG_IGN);
         rlimit old_limit;
         getrlimit(RLIMIT_FSIZE, &old_limit);
         const rlimit limit = {4096, old_limit.rlim_max};
         setrlimit(RLIMIT_FSIZE, &limit);
         try {
           WriteOut(dir.Path("big.TGA"), 8192);
         } catch (...) {
           setrlimit(RLIMIT_FSIZE, &old_limit);
           signal(SIGXFSZ, old_handler);
           throw;
         }
       },
       "I/O error 27"},
      {"links that loop", [&] { InputFile f(dir.Path("loop-a")); },
       "I/O error 40"},
      // No quota can be set here: the error as the system reports it.
      {"the user's disk quota used up",
       [&] { ThrowFileError(EDQUOT, dir.Path("m.TGA")); }, "Disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.possible) continue;
    EXPECT_THAT(c.fail,
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(c.message)));
  }
}

}  // namespace
