// The tool on a file system that ignores the case of names (FAT, mounted
// through FUSE as a user may mount a memory card): two outputs whose names
// differ by case alone are one file there, new or not, and a mode the file
// system cannot change is no failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

// A FAT image mounted at `Path()` while this lives. FAT has no inode
// numbers: use_ino has the FUSE driver give each file one of its own, as
// the kernel's drivers for FAT, exFAT and NTFS do, whatever case it is
// named in; hard_remove has it remove a file still open as the kernel's
// would, rather than hide it under a name of its own until it is closed.
class FatMount {
 public:
  explicit FatMount(const TempDir& dir) : path_(dir.Path("fat")) {
    if (!RunningAsRoot() || access("/dev/fuse", R_OK | W_OK) != 0) return;
    for (const char* tool : {"/usr/bin/fusefat", "/usr/sbin/mkfs.vfat"}) {
      if (access(tool, X_OK) != 0) return;
    }
    const std::string image = dir.Path("fat.img");
    fs::create_directory(path_);
    if (truncate(image.c_str(), 0) != 0) dir.Write("fat.img", "");
    if (truncate(image.c_str(), 16 << 20) != 0 ||
        RunChild({"/usr/sbin/mkfs.vfat", image}).exit_status != 0) {
      return;
    }
    mounted_ = RunChild({"/usr/bin/fusefat", "-o", "rw+,use_ino,hard_remove",
                         image, path_})
                   .exit_status == 0;
  }
  ~FatMount() {
    if (mounted_) RunChild({"/usr/bin/umount", path_});
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

constexpr char kNoFat[] =
    "no FAT file system through FUSE here (root, /dev/fuse, fusefat and "
    "mkfs.vfat from dosfstools are needed)";

// Outputs named alike but for case are refused before any of them takes
// its place, on a fresh folder as on one where they exist, and nothing
// changes; the run itself completes again and again, though FAT keeps no
// permission bits to change.
TEST(CaseFolding, OutputsNamedAlikeButForCaseAreOneFile) {
  TempDir dir;
  const FatMount fat(dir);
  if (!fat.mounted()) GTEST_SKIP() << kNoFat;
  const std::string tga = PatternTGA(3, 2, 1).Bytes();
  std::ofstream(fat.Path() + "/c.tga", std::ios::binary) << tga;
  std::ofstream(fat.Path() + "/m.mrg") << "$STRIP=s\n$CEL=c.tga\n";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    std::string diagnostic;
    std::string diagnostic_once_made;  // where the include file exists
  } cases[] = {
      {"the atlas and the include file",
       {"--png", "--json", "gfx/m.inc", "--output-dir", "gfx", "m.mrg"},
       "JSON atlas gfx/m.inc is the include file gfx/m.INC !",
       "plenkart: --json gfx/m.inc: the JSON atlas and the include file are "
       "one file where the file system ignores case: name another file\n",
       "plenkart: --json gfx/m.inc: the JSON atlas would replace the include "
       "file: name another file\n"},
      {"the dependency file and the atlas",
       {"--png", "--depfile", "gfx/m.d", "--json", "gfx/M.D", "--output-dir",
        "gfx", "m.mrg"},
       "Dependency file gfx/m.d is the JSON atlas gfx/M.D !",
       "plenkart: --depfile gfx/m.d: the dependency file and the JSON atlas "
       "are one file where the file system ignores case: name another "
       "file\n",
       ""},
  };
  for (const bool fresh : {true, false}) {
    fs::remove_all(fat.Path() + "/gfx");
    fs::create_directory(fat.Path() + "/gfx");
    if (!fresh) {
      const ChildResult r =
          RunTool({"--png", "--output-dir", "gfx", "m.mrg"}, fat.Path());
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    }
    const std::string listing = fresh ? "" : "m.INC m.PNG";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fresh ? ", fresh" : ", existing"));
      const ChildResult r = RunTool(c.arguments, fat.Path());
      EXPECT_EQ(r.err, fresh || c.diagnostic_once_made.empty()
                           ? c.diagnostic
                           : c.diagnostic_once_made);
      EXPECT_NE(r.out.find(ErrorLine(c.error)), std::string::npos) << r.out;
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(dir.ListNames("fat/gfx"), listing);
    }
  }
  const ChildResult again =
      RunTool({"--png", "--output-dir", "gfx", "--json", "gfx/m.json", "m.mrg"},
              fat.Path());
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
  EXPECT_EQ(dir.ListNames("fat/gfx"), "m.INC m.PNG m.json");
}

// A cel named in another case than its file's reads here, and would read
// nothing where names are case-sensitive: the run takes it, --strict
// refuses it, naming the file as it is.
TEST(CaseFolding, StrictRefusesACelNamedInAnotherCase) {
  TempDir dir;
  const FatMount fat(dir);
  if (!fat.mounted()) GTEST_SKIP() << kNoFat;
  std::ofstream(fat.Path() + "/coin.tga", std::ios::binary)
      << PatternTGA(3, 2, 1).Bytes();
  std::ofstream(fat.Path() + "/m.mrg") << "$STRIP=s\n$CEL=Coin.tga\n";
  EXPECT_EQ(RunTool({"m.mrg"}, fat.Path()).exit_status, 0);
  const ChildResult strict = RunTool({"--strict", "m.mrg"}, fat.Path());
  EXPECT_EQ(strict.exit_status, 1);
  EXPECT_NE(strict.err.find("m.mrg:2: Coin.tga: the file is coin.tga: where "
                            "names are case-sensitive (Linux) Coin.tga names "
                            "no file"),
            std::string::npos)
      << strict.err;
}

}  // namespace
