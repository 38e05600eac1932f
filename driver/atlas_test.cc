// --json and --pascal-arrays on the real binary: the JSON atlas read back
// strictly by Python's json module, its rectangles those of the include
// file; Free Pascal compiling the arrays in its default and Delphi modes
// and a program checking every rectangle through them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/console_lines.h"
#include "test_support/free_pascal.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";

// Reads the atlas as strictly as JSON can be read (no repeated key, no NaN
// or Infinity, integers only) and prints, for each frame of each strip in
// order, "name left top width height", then "sheet width height image", or
// why it cannot.
constexpr char kReadAtlas[] = R"(import json, sys
def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        sys.exit("a key stands twice")
    return dict(items)
def constant(name):
    sys.exit("not JSON: " + name)
def number(text):
    sys.exit("not an integer: " + text)
atlas = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"),
                   object_pairs_hook=pairs, parse_constant=constant,
                   parse_float=number)
frames = atlas["frames"]
for strip in atlas["strips"]:
    assert atlas["animations"][strip["key"]] == strip["frames"], strip
    r = strip["frame"]
    print("S %d %d %d %d" % (r["x"], r["y"], r["w"], r["h"]))
    for i, key in enumerate(strip["frames"]):
        f = frames[key]
        assert key == strip["key"] + "_" + str(i), key
        assert f["rotated"] is False and f["trimmed"] is False
        assert f["cel"] == i and f["strip"] == strip["key"]
        r = f["frame"]
        assert f["sourceSize"] == {"w": r["w"], "h": r["h"]}
        assert f["spriteSourceSize"] == {"x": 0, "y": 0, "w": r["w"], "h": r["h"]}
        print("C %d %d %d %d %s" % (r["x"], r["y"], r["w"], r["h"], f["file"]))
assert len(frames) == sum(len(s["frames"]) for s in atlas["strips"])
meta = atlas["meta"]
print("M %d %d %s %s %s %s" % (meta["size"]["w"], meta["size"]["h"], meta["image"],
                             meta["format"], meta["app"], meta["scale"]))
)";

struct Lines {
  std::string text;
  int exit_status;
};

Lines ReadAtlas(const std::string& path) {
  const ChildResult r = RunChild({kPython, "-c", kReadAtlas, path});
  return {r.out + r.err, r.exit_status};
}

// The include file's rectangles in the same form: "S" for a strip's, "C"
// for a cel's (with its file, which the include file does not give: taken
// from `files`).
std::string IncludeRectangles(const std::string& include,
                              const std::vector<std::string>& files) {
  std::istringstream in(include);
  std::string line, out;
  std::vector<long> values;
  std::size_t cel = 0;
  bool is_cel = false;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    const std::string name =
        line.substr(0, line.find_last_not_of(' ', equals) + 1);
    values.push_back(std::stol(line.substr(equals + 3)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "LEFT") == 0) {
      is_cel = name.find("_CEL_") != std::string::npos;
    }
    if (values.size() == 4) {
      out += std::string(is_cel ? "C" : "S") + " " + std::to_string(values[0]) +
             " " + std::to_string(values[1]) + " " + std::to_string(values[2]) +
             " " + std::to_string(values[3]) +
             (is_cel ? " " + files[cel++] : std::string()) + "\n";
      values.clear();
    }
  }
  return out;
}

// The atlas of merge files whose names JSON must escape, whose strips share
// a name, with a strip without cels and a cel named twice: read strictly,
// its rectangles those of the include file, every frame keyed once.
TEST(Atlas, ReadStrictlyItGivesTheIncludeFilesRectangles) {
  const struct {
    const char* name;
    std::string merge_file;
    std::vector<std::string> cels;  // files, in $CEL order
    std::string keys;               // the strips' keys, by Python
  } cases[] = {
      {"plain",
       "$STRIP = Walk\n$CEL = a.tga\n$CEL = b.tga\n$STRIP = fx\n$CEL = c.tga\n",
       {"a.tga", "b.tga", "c.tga"},
       "Walk fx"},
      {"names JSON escapes",
       "$STRIP = say \"hi\"\\now\n$CEL = q\"uote.tga\n$STRIP = t\tab\x01"
       "c\x1f\x7f\n$CEL = "
       "back\\slash.tga\n$STRIP = h\xc3\xa9ros \xf0\x9f\x98\x80\n$CEL = "
       "h\xc3\xa9.tga\n",
       {"q\"uote.tga", "back\\slash.tga", "h\xc3\xa9.tga"},
       "say \"hi\"\\now t\tab\x01"
       "c\x1f\x7f h\xc3\xa9ros \xf0\x9f\x98\x80"},
      {"strips of one name, one without cels, a cel twice",
       "$STRIP = s\n$CEL = a.tga\n$CEL = a.tga\n$STRIP = e\n$STRIP = s\n$CEL = "
       "b.tga\n$STRIP = s#2\n$CEL = c.tga\n",
       {"a.tga", "a.tga", "b.tga", "c.tga"},
       "s e s#2 s#2#2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int seed = 1;
    for (const std::string& cel : c.cels) {
      if (!dir.Exists(cel))
        dir.Write(cel, PatternTGA(2 + seed, 1 + seed, seed).Bytes());
      ++seed;
    }
    dir.Write("m.mrg", c.merge_file);
    const ChildResult r =
        RunTool({"--png", "--json", "m.json", "m.mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const Lines atlas = ReadAtlas(dir.Path("m.json"));
    ASSERT_EQ(atlas.exit_status, 0) << atlas.text;
    const std::string rectangles = IncludeRectangles(dir.Read("m.INC"), c.cels);
    EXPECT_EQ(atlas.text.substr(0, atlas.text.find("M ")), rectangles);
    EXPECT_NE(atlas.text.find(" m.PNG RGB888 plenkart 1\n"), std::string::npos)
        << atlas.text;
    const ChildResult keys = RunChild(
        {kPython, "-c",
         "import json, sys; print(' '.join(s['key'] for s in "
         "json.load(open(sys.argv[1], encoding='utf-8'))['strips']), end='')",
         dir.Path("m.json")});
    EXPECT_EQ(keys.out, c.keys);
  }
}

// The array form holds the hash form's frames as a list, in merge-file
// order, each under its key as `filename`, and the same meta; a dependency
// file names it as a target.
TEST(Atlas, TheArrayFormListsTheHashFormsFrames) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(3, 2, 1).Bytes());
  dir.Write("b.tga", PatternTGA(2, 4, 2).Bytes());
  dir.Write("m.mrg",
            "$STRIP = Walk\n$CEL = a.tga\n$CEL = b.tga\n$STRIP = e\n"
            "$STRIP = Walk\n$CEL = a.tga\n");
  const ChildResult r = RunTool({"--png", "--json", "m.json", "--json-array",
                                 "ma.json", "--depfile", "m.d", "m.mrg"},
                                dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const ChildResult compared = RunChild(
      {kPython, "-c",
       "import json, sys\n"
       "h = json.load(open(sys.argv[1]))\n"
       "a = json.load(open(sys.argv[2]))\n"
       "assert isinstance(a['frames'], list), a\n"
       "assert [f['filename'] for f in a['frames']] == list(h['frames']), a\n"
       "fields = ('frame', 'rotated', 'trimmed', 'spriteSourceSize', "
       "'sourceSize')\n"
       "for f in a['frames']:\n"
       "    assert sorted(f) == sorted(('filename',) + fields), f\n"
       "    for k in fields: assert f[k] == h['frames'][f['filename']][k], f\n"
       "assert a['meta'] == h['meta'], (a['meta'], h['meta'])\n"
       "print(' '.join(f['filename'] for f in a['frames']))\n",
       dir.Path("m.json"), dir.Path("ma.json")});
  EXPECT_EQ(compared.exit_status, 0) << compared.err;
  EXPECT_EQ(compared.out, "Walk_0 Walk_1 Walk#2_0\n");
  const std::string rule = dir.Read("m.d");
  EXPECT_EQ(rule.substr(0, rule.find(':')), "m.PNG m.INC m.json ma.json");
}

// The sheet's name as the atlas's folder finds it; the dependency file
// names the atlas as a target.
TEST(Atlas, NamesTheSheetFromItsFolderAndIsATarget) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP = s\n$CEL = a.tga\n");
  const struct {
    std::vector<std::string> options;
    const char* atlas;
    const char* image;  // as the atlas names it
  } cases[] = {
      {{"--json", "m.json"}, "m.json", "m.TGA"},
      {{"--output-dir", "gfx", "--json", "gfx/m.json"}, "gfx/m.json", "m.TGA"},
      {{"--output-dir", "gfx", "--json", "data/m.json"},
       "data/m.json",
       "../gfx/m.TGA"},
      {{"--output-dir", "gfx/png", "--png", "--json", "m.json"},
       "m.json",
       "gfx/png/m.PNG"},
      // From the folder the link leads to, where a reader opening the name
      // beside the atlas starts.
      {{"--output-dir", "gfx", "--json", "lnk/m.json"},
       "lnk/m.json",
       "../../../gfx/m.TGA"},
  };
  fs::create_directories(dir.Path("data"));
  fs::create_directories(dir.Path("deep/a/b"));
  fs::create_directory_symlink("deep/a/b", dir.Path("lnk"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atlas);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--depfile", "m.d", "m.mrg"});
    const ChildResult r = RunTool(arguments, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Lines atlas = ReadAtlas(dir.Path(c.atlas));
    ASSERT_EQ(atlas.exit_status, 0) << atlas.text;
    EXPECT_NE(atlas.text.find(std::string(" ") + c.image + " "),
              std::string::npos)
        << atlas.text;
    EXPECT_TRUE(fs::exists(fs::path(dir.Path(c.atlas)).parent_path() / c.image))
        << c.image;
    const std::string rule = dir.Read("m.d");
    EXPECT_NE(rule.substr(0, rule.find(':')).find(c.atlas), std::string::npos)
        << rule;
  }
}

// An atlas of a TGA sheet, which browsers do not load, says so once; one
// of a PNG sheet says nothing.
TEST(Atlas, OfATgaSheetSaysEnginesLoadPng) {
  TempDir dir;
  dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
  dir.Write("m.mrg", "$STRIP = s\n$CEL = a.tga\n");
  ChildResult r = RunTool({"--json", "m.json", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.err,
            "plenkart: --json m.json: warning: the atlas names a TGA sheet, "
            "which browsers and their engines do not load: give --png as "
            "well\n");
  r = RunTool({"--json", "m.json", "--png", "m.mrg"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.err, "");
}

// A name the atlas cannot write as text, and an atlas that would replace
// another file of the run, are refused before anything is written.
TEST(Atlas, RefusesWhatItCannotWriteOrWouldReplace) {
  const struct {
    const char* name;
    std::string merge_file;
    std::vector<std::string> options;
    std::string console;
    std::string diagnostic;
  } cases[] = {
      {"a strip name not UTF-8",
       "$STRIP = h\xe9ros\n$CEL = a.tga\n",
       {"--json", "m.json"},
       kLoading +
           ErrorLine("Strip name \"h\xe9ros\" cannot be written in the JSON "
                     "atlas !  Line 1"),
       "plenkart: m.mrg:1: h\xe9ros: its bytes are not UTF-8, as JSON text "
       "must "
       "be: save the merge file as UTF-8, or leave out --json\n"},
      {"the merge file",
       "$STRIP = s\n$CEL = a.tga\n",
       {"--json", "m.mrg"},
       kLoading + ErrorLine("JSON atlas m.mrg is the merge file !"),
       "plenkart: --json m.mrg: the JSON atlas would replace the merge file "
       "m.mrg: name another file\n"},
      {"a cel",
       "$STRIP = s\n$CEL = a.tga\n",
       {"--json", "a.tga"},
       kLoading + ErrorLine("JSON atlas a.tga is the cel a.tga !  Line 2"),
       "plenkart: m.mrg:2: a.tga: the JSON atlas --json a.tga would replace "
       "this cel: name another file\n"},
      {"the include file",
       "$STRIP = s\n$CEL = a.tga\n",
       {"--json", "./m.INC"},
       kLoading + kBuilding + "Error - JSON atlas ./m.INC is the include file ",
       "plenkart: --json ./m.INC: the JSON atlas would replace the include "
       "file: name another file\n"},
      {"the dependency file",
       "$STRIP = s\n$CEL = a.tga\n",
       {"--json", "m.d", "--depfile", "m.d"},
       kLoading + kBuilding +
           ErrorLine("Dependency file m.d is the JSON atlas m.d !"),
       "plenkart: --depfile m.d: the dependency file and the JSON atlas are "
       "one file: name another file\n"},
      {"the dependency file through a link",
       "$STRIP = s\n$CEL = a.tga\n",
       {"--json", "l.json", "--depfile", "m.d"},
       kLoading + kBuilding +
           ErrorLine("Dependency file m.d is the JSON atlas l.json !"),
       "plenkart: --depfile m.d: the dependency file and the JSON atlas are "
       "one file, through a link: remove the link, or name another file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("a.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", c.merge_file);
    std::filesystem::create_symlink("m.d", dir.Path("l.json"));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--png", "m.mrg"});
    const ChildResult r = RunTool(arguments, dir.path());
    // An output named after the merge file stands in the current folder.
    std::string console = c.console;
    if (console.back() == ' ') console += dir.Path("m.INC") + " !\r\n";
    EXPECT_EQ(r.out, kBanner + console);
    EXPECT_EQ(r.err, c.diagnostic);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir.ListNames(), "a.tga l.json m.mrg");
  }
}

// The arrays of several merge files, compiled in Free Pascal's default and
// Delphi modes into a program that checks every rectangle through them
// against the plain constants, and the sheet's size against the image.
TEST(PascalArrays, EveryRectangleThroughTheArraysInBothModes) {
  if (!HaveFreePascal()) GTEST_SKIP() << "no fpc here";
  TempDir dir;
  const struct {
    const char* base;
    std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>
        strips;
  } cases[] = {
      {"hero", {{"Walk", {{32, 48}, {16, 40}}}, {"fx", {{8, 8}}}}},
      {"2nd-sheet",
       {{"a", {{1, 1}}}, {"Empty", {}}, {"b_c", {{3, 2}, {1, 5}, {2, 2}}}}},
  };
  std::string uses, checks;
  for (const auto& c : cases) {
    std::string merge;
    int seed = 0;
    for (const auto& [name, cels] : c.strips) {
      merge += "$STRIP = " + name + "\n";
      for (const auto& [w, h] : cels) {
        const std::string file =
            std::string(c.base) + std::to_string(++seed) + ".tga";
        dir.Write(file, PatternTGA(w, h, seed).Bytes());
        merge += "$CEL = " + file + "\n";
      }
    }
    dir.Write(std::string(c.base) + ".mrg", merge);
    const ChildResult r =
        RunTool({"--pascal-arrays", std::string(c.base) + ".mrg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    uses += "{$I " + std::string(c.base) + ".INC}\n";
    std::string stem = c.base;
    for (char& ch : stem) ch = ch == '-' ? '_' : static_cast<char>(toupper(ch));
    if (isdigit(static_cast<unsigned char>(stem[0]))) stem = "_" + stem;
    const std::string tga = dir.Read(std::string(c.base) + ".TGA");
    const int width = static_cast<unsigned char>(tga[12]) |
                      (static_cast<unsigned char>(tga[13]) << 8);
    const int height = static_cast<unsigned char>(tga[14]) |
                       (static_cast<unsigned char>(tga[15]) << 8);
    checks +=
        "  Check(" + stem + "_SHEET_SIZE_X = " + std::to_string(width) + ");\n";
    checks += "  Check(" + stem + "_SHEET_SIZE_Y = " + std::to_string(height) +
              ");\n";
    for (const auto& [name, cels] : c.strips) {
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(toupper(ch));
      checks += "  Check(" + upper + "_COUNT = " + std::to_string(cels.size()) +
                ");\n";
      for (std::size_t i = 0; i < cels.size(); ++i) {
        const std::string cel = upper + "_CEL_" + std::to_string(i) + "_";
        const std::string item = upper + "_CELS[" + std::to_string(i) + "].";
        for (const char* field : {"Left", "Top", "Width", "Height"}) {
          std::string suffix = field;
          for (char& ch : suffix) ch = static_cast<char>(toupper(ch));
          checks += "  Check(" + item + field + " = " + cel + suffix + ");\n";
        }
      }
    }
  }
  for (const char* mode : {"", "-Mdelphi"}) {
    SCOPED_TRACE(mode);
    dir.Write("check.pas",
              "program check;\n" + uses +
                  "var Failed: Boolean = False;\n"
                  "procedure Check(Holds: Boolean);\n"
                  "begin if not Holds then Failed := True; end;\n"
                  "begin\n" +
                  checks +
                  "  if Failed then Halt(1) else WriteLn('ok');\nend.\n");
    ChildOptions options;
    options.working_directory = dir.path();
    std::vector<std::string> command = {"/usr/bin/fpc", "-v0",
                                        "-FU" + dir.path()};
    if (*mode) command.push_back(mode);
    command.push_back("check.pas");
    const ChildResult compiled = RunChild(command, options);
    ASSERT_EQ(compiled.exit_status, 0) << compiled.out << compiled.err;
    const ChildResult ran = RunChild({dir.Path("check")});
    EXPECT_EQ(ran.out, "ok\n");
    EXPECT_EQ(ran.exit_status, 0);
  }
}

}  // namespace
