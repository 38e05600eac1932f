// The line a failed run writes on standard error, whole, beside the console
// line it always prints.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/console_lines.h"
#include "test_support/run_tool.h"
#include "test_support/temp_dir.h"
#include "test_support/tga_fixture.h"

namespace {

// Table rows drive the tool as a child process in a fresh temporary folder, and its two output
// streams are compared with exact expected text. Each test writes its cels and merge file first,
// starts the child with that folder as its working directory so that relative names resolve there,
// then checks standard output, standard error and the exit status. The tests differ in what a row
// varies: here the cel's bytes and the merge file's text, next the arguments and a preparation
// step, last the spelling of a cel's name, with and without --strict.
TEST(Diagnostics, OneLineNamingTheMergeFileTheLineAndTheFile) {
  // The advice shared by the PNG, RLE and 32-bit rows; each of them adds its own ending or puts it
  // last.
  const std::string save = "save it as an uncompressed 24-bit true-colour TGA";
  // One cel of this height fits the 65535 limit, but the "too large" row stacks two strips of it:
  // 40000 + 40000 = 80000 rows. Loading therefore succeeds and the failure comes while building,
  // which is why that row also expects kBuilding.
  const std::string tall = PatternTGA(1, 40000, 1).Bytes();
  const struct {
    const char* name;
    // Empty selects a valid 2 x 2 cel, so a row cannot use it to ask for a file of 0 bytes.
    std::string cel;  // written as art/coin.tga
    std::string merge_file;
    std::string console;  // the lines after the banner
    std::string diagnostic;
  } cases[] = {
      {"a missing cel", "",
       "; sheet\n$STRIP=s\n$CEL=art/coin.tga\n$CEL=art/nope.tga\n",
       kLoading + ErrorLine("File not found"),
       "plenkart: sheet.mrg:4: art/nope.tga: No such file or directory"},
      {"a missing folder", "", "$STRIP=s\n$CEL=nope/coin.tga\n",
       kLoading + ErrorLine("Invalid filename"),
       "plenkart: sheet.mrg:2: nope/coin.tga: No such file or directory"},
      {"a folder as a cel", "", "$STRIP=s\n$CEL=art\n",
       kLoading + ErrorLine("File access denied"),
       "plenkart: sheet.mrg:2: art: Is a directory"},
      {"a PNG", "\x89PNG\r\n\x1a\n" + std::string(40, 'x'),
       "$STRIP=s\n$CEL=art/coin.tga\n",
       kLoading + ErrorLine("art/coin.tga is not a type 2 file !"),
       "plenkart: sheet.mrg:2: art/coin.tga: a PNG file, not a TGA; give "
       "--png --alpha, which take it with its transparency (or --png or "
       "--alpha alone), or " +
           save},
      {"RLE", TGAWith(10, 24), "$STRIP=s\n$CEL=art/coin.tga\n",
       kLoading + ErrorLine("art/coin.tga is not a type 2 file !"),
       "plenkart: sheet.mrg:2: art/coin.tga: a run-length encoded (RLE) "
       "true-colour TGA (image type 10); " +
           save +
           ", RLE off, or give --alpha or --png, which take it as it is"},
      {"32 bits with alpha", TGAWith(2, 32, 0x28),
       "$STRIP=s\n$CEL=art/coin.tga\n",
       kLoading + ErrorLine("art/coin.tga is not a 24 bit file !"),
       "plenkart: sheet.mrg:2: art/coin.tga: a 32-bit true-colour TGA with 8 "
       "bits of alpha; " +
           save +
           ", alpha dropped, or give --alpha or --png, which take it as it is"},
      {"a short cel", PatternTGA(4, 4, 1).Bytes().substr(0, 40),
       "$STRIP=s\n$CEL=art/coin.tga\n",
       kLoading + ErrorLine("Read beyond end of file"),
       "plenkart: sheet.mrg:2: art/coin.tga: the file holds 40 bytes, where "
       "its header promises 4 x 4 pixels ending at byte 66"},
      {"no \"=\"", "", "$STRIP=s\n$CEL art/coin.tga\n",
       kLoading + ErrorLine("Invalid Line Does not Contain an \"=\". Line 2"),
       "plenkart: sheet.mrg:2: a line that begins with \"$\" needs \"=\" "
       "between its token and its value"},
      {"a cel before a strip", "", "$CEL=art/coin.tga\n",
       kLoading + ErrorLine("$CEL token before $STRIP token !  Line 1"),
       "plenkart: sheet.mrg:1: a $CEL line before the first $STRIP line: a "
       "cel belongs to the strip above it"},
      {"a cel without a name", "", "$STRIP=s\n$CEL=\n",
       kLoading + ErrorLine("$CEL token without a file name !  Line 2"),
       "plenkart: sheet.mrg:2: a $CEL line without a file name"},
      {"an output directory without a name", "", "$OUTPUTDIR=\n",
       kLoading + ErrorLine("$OUTPUTDIR token without a directory !  Line 1"),
       "plenkart: sheet.mrg:1: an $OUTPUTDIR line without a directory"},
      {"too large", tall,
       "$STRIP=s\n$CEL=art/coin.tga\n$STRIP=t\n$CEL=art/coin.tga\n",
       kLoading + kBuilding +
           ErrorLine("Merged Image too large (1 x 80000), the limit is 65535 "
                     "x 65535 !"),
       "plenkart: sheet.mrg: the strips make an image of 1 x 80000 pixels, "
       "where a TGA holds at most 65535 x 65535"},
      {"a missing output directory", "",
       "; out\n$OUTPUTDIR = none\n$STRIP=s\n$CEL=art/coin.tga\n",
       kLoading + kBuilding + ErrorLine("Invalid filename"),
       "plenkart: sheet.mrg:2: none/sheet.INC: No such file or directory (the "
       "folder none/ that $OUTPUTDIR names does not exist: make it, or give "
       "--output-dir none/, which makes it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The folder has to exist before the cel is written into it, and the row "a folder as a cel"
    // names it directly as its $CEL.
    std::filesystem::create_directory(dir.Path("art"));
    dir.Write("art/coin.tga",
              c.cel.empty() ? PatternTGA(2, 2, 1).Bytes() : c.cel);
    dir.Write("sheet.mrg", c.merge_file);
    const ChildResult r = RunTool({"sheet.mrg"}, dir.path());
    EXPECT_EQ(r.out, kBanner + c.console);
    // Comparing the whole stream, with one newline added, makes an extra line fail the test as
    // surely as a wrong one.
    EXPECT_EQ(r.err, c.diagnostic + "\n");
    EXPECT_EQ(r.exit_status, 1);
  }
}

// The line is one line whatever the names hold, is written by every failed
// run, those that fail before the merge file is read included, and names the
// option where a name came from the command line.
TEST(Diagnostics, AlwaysOneLineThatSaysWhereTheNameCameFrom) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // Runs after the default c.tga and m.mrg are written, so a row can replace the merge file or
    // put a folder where the tool wants to write a file.
    std::function<void(const TempDir&)> prepare;
    std::string console;  // the lines after the banner
    std::string diagnostic;
    // Has a default so that the rows that do not need it can end at the diagnostic.
    bool in_a_deleted_folder = false;
  } cases[] = {
      {"escape sequences in a cel's name",
       {"m.mrg"},
       [](const TempDir& d) {
         // A hex escape in C++ takes every hex digit that follows, so the character after \x07
         // must not be one: "g" ends it, where a name starting with a to f would be swallowed. The
         // diagnostic is expected to spell both control bytes out as visible text.
         d.Write("m.mrg", "$STRIP=s\n$CEL=a\x1b[2J\x07gone.tga\n");
       },
       kLoading + ErrorLine("File not found"),
       "plenkart: m.mrg:2: a\\x1b[2J\\x07gone.tga: No such file or directory"},
      {"a newline in the merge file's name",
       {"m\nplenkart: forged.mrg"},
       [](const TempDir&) {},
       kLoading + ErrorLine("File not found"),
       "plenkart: m\\nplenkart: forged.mrg: No such file or directory"},
      {"a run in a folder that was deleted",
       {"m.mrg"},
       [](const TempDir&) {},
       ErrorLine("File not found"),
       "plenkart: m.mrg: the current directory was deleted",
       true},
      {"a dependency file that is a folder",
       {"--depfile", "out/d.d", "m.mrg"},
       [](const TempDir& d) {
         // Also makes the parent out, which the $OUTPUTDIR line below needs; the last component is
         // a folder where the dependency file should go.
         std::filesystem::create_directories(d.Path("out/d.d"));
         d.Write("m.mrg", "; out\n$OUTPUTDIR=out\n$STRIP=s\n$CEL=c.tga\n");
       },
       kLoading + kBuilding + ErrorLine("File access denied"),
       "plenkart: --depfile out/d.d: Is a directory"},
      {"an output folder that cannot be made",
       {"--output-dir", "c.tga/out", "m.mrg"},
       [](const TempDir& d) { d.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n"); },
       kLoading + kBuilding +
           ErrorLine("Output directory c.tga/out cannot be made !"),
       "plenkart: --output-dir c.tga/out: c.tga: Not a directory"},
      {"an output of a folder given by --output-dir",
       {"--output-dir", "out", "m.mrg"},
       [](const TempDir& d) {
         // A folder already holding the include file's name makes that output fail to open.
         std::filesystem::create_directories(d.Path("out/m.INC"));
         // The folder elsewhere is not made, yet the expected failure is in out: --output-dir wins
         // over $OUTPUTDIR, and the diagnostic names the option instead of a merge file line.
         d.Write("m.mrg", "$OUTPUTDIR=elsewhere\n$STRIP=s\n$CEL=c.tga\n");
       },
       kLoading + kBuilding + ErrorLine("File access denied"),
       "plenkart: --output-dir out: out/m.INC: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Serves as a valid cel and, in the row with --output-dir c.tga/out, as a regular file in the
    // middle of a path, which gives "Not a directory".
    dir.Write("c.tga", PatternTGA(2, 2, 1).Bytes());
    dir.Write("m.mrg", "$STRIP=s\n$CEL=c.tga\n");
    // Must follow the two writes above, or the defaults would overwrite what the row prepared.
    c.prepare(dir);
    ChildOptions options;
    options.working_directory = dir.path();
    if (c.in_a_deleted_folder) {
      // The folder must exist for the child to start in it; it stays empty, since rmdir refuses a
      // folder with entries.
      std::filesystem::create_directory(dir.Path("gone"));
      options.working_directory = dir.Path("gone");
      const std::string gone = dir.Path("gone");
      // The child has to be inside the folder when this removes it, hence a hook just before exec
      // and not a removal by the test. The path is captured by value because the local string ends
      // with this block, before RunTool calls the hook.
      options.before_exec = [gone] { rmdir(gone.c_str()); };
    }
    const ChildResult r = RunTool(c.arguments, options);
    EXPECT_EQ(r.out, kBanner + c.console);
    // The looser comparison covers this one row under a wrapper. The newline in front of the
    // diagnostic still requires it to be a complete last line, not the tail of another.
    if (c.in_a_deleted_folder && ToolIsWrapped()) {
      // A wrapper that is a shell script (Debian's valgrind) says first that
      // it cannot find its folder either.
      EXPECT_TRUE(r.err.ends_with("\n" + c.diagnostic + "\n")) << r.err;
    } else {
      EXPECT_EQ(r.err, c.diagnostic + "\n");
    }
    EXPECT_EQ(r.exit_status, 1);
  }
}

// A cel that is not found: the diagnostic says which existing file the merge
// file probably meant and why the name missed it; standard output keeps its
// line.
TEST(Diagnostics, ACelNotFoundNamesWhatIsThere) {
  const struct {
    const char* cel;
    const char* hint;
    // "File not found" applies where the folder part exists or there is none; a name with a
    // backslash counts as having none. Rows whose folder is missing, such as ART/ or an unexpanded
    // ~/, override it with "Invalid filename".
    const char* message = "File not found";
  } cases[] = {
      {"Coin.TGA", " (coin.tga exists: names are case-sensitive)"},
      {"art/Walk.tga", " (art/walk.tga exists: names are case-sensitive)"},
      {"art\\walk.tga",
       " (art/walk.tga exists: folders are separated by \"/\")"},
      {"coin.tga ; the coin",
       " (coin.tga exists: a comment does not end a value)"},
      {"coin.tga# the coin",
       " (coin.tga exists: a comment does not end a value)"},
      {"\"coin.tga\"", " (coin.tga exists: quotes are part of the name)"},
      {"'coin.tga'", " (coin.tga exists: quotes are part of the name)"},
      {"~/coin.tga", " exists: \"~\" is not expanded)", "Invalid filename"},
      {"nope.tga", ""},
      {"nope.tga ; a note", ""},  // what the slip gives names nothing too
      {"ART/walk.tga", " (art/walk.tga exists: names are case-sensitive)",
       "Invalid filename"},
      {"Art/Walk.tga", " (art/walk.tga exists: names are case-sensitive)",
       "Invalid filename"},
  };
  // The same hints are expected with and without --strict, so one table serves both.
  for (const bool strict : {false, true}) {
    for (const auto& c : cases) {
      // --strict refuses a "\\" in a name before loading any cel.
      if (strict && std::string(c.cel).find('\\') != std::string::npos) {
        continue;
      }
      SCOPED_TRACE(std::string(c.cel) + (strict ? ", --strict" : ""));
      TempDir dir;
      std::filesystem::create_directory(dir.Path("art"));
      // These two lower-case files are what the hints can point to; the nope.tga rows match
      // neither and expect no hint.
      dir.Write("coin.tga", PatternTGA(2, 2, 1).Bytes());
      dir.Write("art/walk.tga", PatternTGA(2, 2, 2).Bytes());
      dir.Write("m.mrg", std::string("$STRIP=s\n$CEL=") + c.cel + "\n");
      std::vector<std::string> arguments = {"m.mrg"};
      if (strict) arguments.insert(arguments.begin(), "--strict");
      ChildOptions options;
      options.working_directory = dir.path();
      const std::string home = dir.path();
      // Points "~" at the temporary folder, so that ~/coin.tga has an existing file to be matched
      // with. The final 1 replaces a HOME that is already set.
      options.before_exec = [home] { setenv("HOME", home.c_str(), 1); };
      const ChildResult r = RunTool(arguments, options);
      EXPECT_EQ(r.out, kBanner + kLoading + ErrorLine(c.message));
      std::string hint = c.hint;
      // True just for a hint that starts with " exists", the "~" row: its path is known only at
      // run time, so " (", the home folder and "/coin.tga" are put in front here. Hints starting
      // with " (" and empty ones pass unchanged.
      if (hint.rfind(" exists", 0) == 0)
        hint = " (" + home + "/coin.tga" + hint;
      // The name is expected exactly as the merge file spells it, with its quotes, backslash or
      // trailing comment; the corrected name appears in the hint alone.
      EXPECT_EQ(r.err, "plenkart: m.mrg:2: " + std::string(c.cel) +
                           ": No such file or directory" + hint + "\n");
      EXPECT_EQ(r.exit_status, 1);
    }
  }
  // A merge file in a folder whose cels are named from that folder.
  TempDir dir;
  std::filesystem::create_directory(dir.Path("art"));
  dir.Write("art/walk.tga", PatternTGA(2, 2, 2).Bytes());
  dir.Write("art/m.mrg", "$STRIP=s\n$CEL=walk.tga\n");
  // Run from the parent of art, so walk.tga is looked for beside art and missed, although it lies
  // next to the merge file. The hint has to name it by its path from the current folder,
  // art/walk.tga.
  const ChildResult r = RunTool({"art/m.mrg"}, dir.path());
  EXPECT_EQ(r.err,
            "plenkart: art/m.mrg:2: walk.tga: No such file or directory "
            "(art/walk.tga exists: names are taken from the current folder, "
            "not from the merge file's)\n");
}

}  // namespace
