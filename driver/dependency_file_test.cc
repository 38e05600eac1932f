// The dependency file on the real binary, and read back by make and ninja.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// The rule names both outputs and, each once and in merge-file order, the
// merge file and its cels, names escaped for make; each prerequisite is a
// target too. A relative dependency file gets the names as the tool opened
// them, an absolute one absolute names.
TEST(DependencyFile, NamesWhatTheOutputsAreMadeOf) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("art dir"));
  std::filesystem::create_directories(dir.Path("out"));
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("art dir/#1$.tga", PatternTGA(3, 2, 2).Bytes());
  dir.Write("m.mrg",
            "$OUTPUTDIR = out\n$STRIP = s\n$CEL = a.tga\n"
            "$CEL = art dir/#1$.tga\n$STRIP = t\n$CEL = a.tga\n");
  ChildResult r = RunTool({"--depfile", "out/m.d", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("out/m.d"),
            "out/m.TGA out/m.INC: \\\n"
            " m.mrg \\\n"
            " a.tga \\\n"
            " art\\ dir/\\#1$$.tga\n"
            "\n"
            "m.mrg:\n"
            "\n"
            "a.tga:\n"
            "\n"
            "art\\ dir/\\#1$$.tga:\n");

  const std::string d = dir.path();
  r = RunTool({"--depfile=" + d + "/m.d", "m.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("m.d"), d + "/out/m.TGA " + d + "/out/m.INC: \\\n "  //
                                 + d + "/m.mrg \\\n " + d + "/a.tga \\\n " + d +
                                 "/art\\ dir/\\#1$$.tga\n\n" + d +
                                 "/m.mrg:\n\n" + d + "/a.tga:\n\n" + d +
                                 "/art\\ dir/\\#1$$.tga:\n");

  // Without $OUTPUTDIR the outputs are in the current directory.
  dir.Write("n.mrg", "$STRIP = s\n$CEL = a.tga\n");
  r = RunTool({"--depfile", "n.d", "n.mrg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("n.d"),
            "n.TGA n.INC: \\\n n.mrg \\\n a.tga\n\nn.mrg:\n\na.tga:\n");
}

// The dependency file is one result with the outputs: a run that fails
// leaves the earlier three, one that completes the new three.
TEST(DependencyFile, IsOneResultWithTheOutputs) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* merge_file;
    std::string error;
    std::string diagnostic;
  } cases[] = {
      {"a bad cel",
       {"--depfile", "out/m.d", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n$CEL=bad.tga\n",
       kLoading + ErrorLine("Read beyond end of file"),
       "plenkart: m.mrg:4: bad.tga: the file holds 5 bytes, fewer than a TGA "
       "header's 18\n"},
      {"a missing folder",
       {"--depfile", "none/m.d", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding + ErrorLine("Invalid filename"),
       "plenkart: --depfile none/m.d: No such file or directory\n"},
      {"named like the image",
       {"--depfile", "out/m.TGA", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine("Dependency file out/m.TGA is the image out/m.TGA !"),
       "plenkart: --depfile out/m.TGA: the dependency file would replace the "
       "image: name another file\n"},
      {"named like the include file, another way",
       {"--depfile", "./out//m.INC", "m.mrg"},
       "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n",
       kLoading + kBuilding +
           ErrorLine(
               "Dependency file ./out//m.INC is the include file out/m.INC !"),
       "plenkart: --depfile ./out//m.INC: the dependency file would replace "
       "the include file: name another file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir.Path("out"));
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("bad.tga", "short");
    dir.Write("m.mrg", c.merge_file);
    for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
      dir.Write(name, std::string("earlier ") + name);
    }
    const ChildResult r = RunTool(c.arguments, dir.path());
    EXPECT_EQ(r.out, kBanner + c.error);
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
    for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
      EXPECT_EQ(dir.Read(name), std::string("earlier ") + name);
    }
  }
  TempDir dir;
  std::filesystem::create_directories(dir.Path("out"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
  for (const char* name : {"out/m.d", "out/m.TGA", "out/m.INC"}) {
    dir.Write(name, "earlier");
  }
  const ChildResult r = RunTool({"--depfile", "out/m.d", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(dir.ListNames("out"), "m.INC m.TGA m.d");
  EXPECT_EQ(dir.Read("out/m.d"),
            "out/m.TGA out/m.INC: \\\n m.mrg \\\n c.tga\n\nm.mrg:\n\nc.tga:\n");
  EXPECT_NE(dir.Read("out/m.TGA"), "earlier");
  EXPECT_NE(dir.Read("out/m.INC"), "earlier");
}

// A dependency file in a directory that may not be written fails the run
// like an output there would, and leaves the earlier three files.
TEST(DependencyFile, ADirectoryThatMayNotBeWrittenFailsTheRun) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("out"));
  std::filesystem::create_directories(dir.Path("deps"));
  dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
  for (const char* name : {"deps/m.d", "out/m.TGA", "out/m.INC"}) {
    dir.Write(name, "earlier");
    chmod(dir.Path(name).c_str(), 0666);
  }
  chmod(dir.Path("out").c_str(), 0777);
  chmod(dir.Path("deps").c_str(), 0555);
  const ChildResult r =
      RunTool({"--depfile", "deps/m.d", "m.mrg"}, dir.path(), true);
  chmod(dir.Path("deps").c_str(), 0777);
  EXPECT_EQ(r.out,
            kBanner + kLoading + kBuilding + ErrorLine("File access denied"));
  EXPECT_EQ(r.err, "plenkart: --depfile deps/m.d: Permission denied\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir.ListNames("out") + " " + dir.ListNames("deps"),
            "m.INC m.TGA m.d");
  for (const char* name : {"deps/m.d", "out/m.TGA", "out/m.INC"}) {
    EXPECT_EQ(dir.Read(name), "earlier");
  }
}

}  // namespace
