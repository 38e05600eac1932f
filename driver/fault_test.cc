// Hostile inputs and real faults on the real binary: a full disk (a small
// tmpfs), resource limits set on the child, broken cels and merge files.
// Every case ends with one "Error - " line or a correct result, the right
// exit status, nothing on standard error and no output file broken.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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

enum class Outputs { kUnchanged, kNewIncludeOnly, kBothNew };

struct FaultCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::string after_banner;
  int exit_status;
  Outputs outputs;
  std::function<void()> limit = nullptr;  // in the child, before exec
  bool needs_small_disk = false;
  bool native_only = false;  // the limit would hit a sanitizer or valgrind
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
      {"full disk while writing the image",
       [](const TempDir& d) { WriteCel(d, PatternTGA(150, 150, 1).Bytes()); },
       failed_save + ErrorLine("Disk full"), 1, Outputs::kNewIncludeOnly,
       nullptr, true},
      {"full disk while writing the include file",
       [](const TempDir& d) {
         WriteCel(d, PatternTGA(2, 2, 1).Bytes());
         FillDisk(d, "out/filler");
       },
       failed_build + ErrorLine("Disk full"), 1, Outputs::kUnchanged, nullptr,
       true},
      {"file-size limit while writing the image",
       [](const TempDir& d) { WriteCel(d, PatternTGA(100, 100, 1).Bytes()); },
       failed_save + ErrorLine("I/O error 27"), 1, Outputs::kNewIncludeOnly,
       [] { Limit(RLIMIT_FSIZE, 4096); }},
      {"a sheet four times the memory limit: composed in bands, it completes",
       [](const TempDir& d) {
         d.Write("wide.tga", PatternTGA(6000, 1, 1).Bytes());
         d.Write("high.tga", PatternTGA(1, 6000, 2).Bytes());
         d.Write("m.mrg",
                 "$OUTPUTDIR=out\n$STRIP=a\n$CEL=wide.tga\n$STRIP=b\n"
                 "$CEL=high.tga\n");
       },
       success, 0, Outputs::kBothNew,
       [] { Limit(RLIMIT_AS, rlim_t{24} << 20); }, false, true},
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
       success, 0, Outputs::kBothNew},
      {"merge file with a line of 8 MB",
       [](const TempDir& d) {
         d.Write("cel.tga", PatternTGA(2, 2, 1).Bytes());
         d.Write("m.mrg",
                 "; " + std::string(8 << 20, 'x') +
                     "\r\n$OUTPUTDIR=out\r\n$STRIP=s\r\n$CEL=cel.tga\r\n");
       },
       success, 0, Outputs::kBothNew},
      {"merge file of 100,000 lines",
       [](const TempDir& d) {
         std::string text;
         for (int i = 1; i < 100000; ++i) text += "; line\n";
         d.Write("m.mrg", text + "$BAD=x");
       },
       failed_load + ErrorLine("Unknown Token \"$BAD\". Line 100000"), 1,
       Outputs::kUnchanged},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.native_only && (kSanitized || ToolIsWrapped())) continue;
    TempDir dir;
    fs::create_directory(dir.Path("out"));
    std::unique_ptr<SmallDisk> disk;
    if (c.needs_small_disk) {
      disk = std::make_unique<SmallDisk>(dir.Path("out"));
      if (!disk->mounted()) {
        // The same path is covered in-process by the full-disk seam.
        std::cout << "skipped (tmpfs cannot be mounted): " << c.name << "\n";
        continue;
      }
    }
    chmod(dir.Path("out").c_str(), 0777);
    dir.Write("out/m.INC", kOldInc);
    dir.Write("out/m.TGA", kOldTga);
    c.prepare(dir);
    const std::string listing = dir.ListNames("out");

    const ChildResult r = RunTool({"m.mrg"}, dir.path(), false, c.limit);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, kBanner + c.after_banner);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(dir.ListNames("out"), listing);  // no temporary left
    const bool new_inc = c.outputs != Outputs::kUnchanged;
    const bool new_tga = c.outputs == Outputs::kBothNew;
    EXPECT_EQ(dir.Read("out/m.INC") == kOldInc, !new_inc);
    EXPECT_EQ(dir.Read("out/m.TGA") == kOldTga, !new_tga);
    if (new_inc) {
      EXPECT_EQ(dir.Read("out/m.INC").substr(0, 7), "Const\r\n");
    }
  }
}

}  // namespace
