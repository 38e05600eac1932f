#ifndef PLENKART_MERGE_MERGE_JOB_H_
#define PLENKART_MERGE_MERGE_JOB_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/cel_sources.h"
#include "image/tga_header.h"
#include "merge/dependency_file.h"
#include "merge/layout.h"
#include "merge/merge_description.h"
#include "merge/outputs.h"
#include "merge/run_files.h"
#include "merge/strip.h"
#include "platform/failure.h"
#include "platform/file_identity.h"
#include "platform/made_folders.h"
#include "platform/output_file.h"

/// The largest padding and extrusion.
inline constexpr int kMaxPadding = 64;
/// Bytes of small cels' pixels kept in memory between loading and saving:
/// a fixed part, and a share for each cel (an 8 x 8 cel with alpha) up to a
/// most, which a run of 100,000 tiny cels stays within.
inline constexpr std::size_t kKeptPixelBytes = std::size_t{4} << 20;
inline constexpr std::size_t kKeptPixelBytesPerCel = 256;
inline constexpr std::size_t kMostKeptPixelBytes = std::size_t{32} << 20;
/// Cel files kept open from one band to the next, at the least.
inline constexpr std::size_t kOpenCelFiles = 64;

/// A word about a run that goes on, for standard error: where it comes from
/// (as a failure's source), the file it is about, and what.
struct RunNote {
  FailureSource source;
  std::string file;
  std::string text;
};

/// How a run goes beyond the merge file's own rules.
struct MergeOptions {
  /// Fails on what would give an include file Pascal refuses, or would be
  /// passed over without a word: a strip name that gives no identifier, the
  /// same constants given twice, no strip, a strip without cels, a token
  /// without its "$", blanks before a "$".
  bool strict = false;
  /// Where the outputs go whatever the merge file says, made when missing;
  /// the merge file decides when empty.
  std::string output_dir;
  /// A 32-bit sheet with alpha, from cels of every common TGA kind and PNG.
  bool alpha = false;
  /// The sheet as a PNG (RGB, or RGBA with `alpha`), from cels of every
  /// common TGA kind and PNG.
  bool png = false;
  /// The include file also gives the sheet's size, each strip's number of
  /// cels and its cels' rectangles as an array.
  bool pascal_arrays = false;
  /// Gaps between the cels, their edges repeated into them, and sides of
  /// powers of two.
  LayoutRule layout;
  /// An output a build compiles (the include file, the C header) whose
  /// bytes are already the new ones stays as it is, its time and all.
  bool keep_unchanged = false;
  /// Reads the merge file only, loading no cel, for `ListedCels` or
  /// `SaveDependencyFile`; with `strict`, each cel's name is looked up and
  /// every one that another host reads as another file, or names one only
  /// where names ignore case, or (for `ListedCels`) names none, is a problem
  /// (`ListingProblems`).
  bool list_cels = false;
  /// The name the outputs share, where given: the merge file's base name
  /// otherwise.
  std::string base_name;
  /// The outputs an option names (the dependency file, the atlases, the C
  /// header) and their files, in the order given.
  std::vector<std::pair<FileRole, std::string>> named_files;

  /// The file of the output of `role` an option names; empty where none.
  const std::string& NamedFile(FileRole role) const;
};

/// One run of the tool: the merge file read into its description, the cels
/// it names loaded, their layout, and the outputs, the merged image, the
/// include file and those the options ask for (`OutputKinds`). They are one
/// result: all are put in place together at the end of `SaveMerge`, and
/// until then all stay as they were.
class TMerge {
 public:
  /// The output directory starts as the current directory.
  explicit TMerge(MergeOptions options = {});

  /// Reads the merge file and loads every cel it names, in order.
  void LoadMergeFile(const std::string& file_name);

  /// Lays the strips out, writes the include file (not yet in its place) and
  /// makes the merged image's header.
  void DoMerge();

  /// Composes the merged image laid out by `DoMerge` and writes it, reading
  /// the cels' pixels as it goes, then puts both outputs in place.
  void SaveMerge();

  const std::string& OutputDir() const { return output_dir_; }
  const std::string& BaseName() const { return base_name_; }
  /// Both outputs' name without its extension: the output directory and
  /// the base name joined.
  std::string OutputStem() const;
  /// The same as the saving line shows it: each part in the bytes it came
  /// in (the merge file's own for $OUTPUTDIR, the console's code page for
  /// the command line's and the current directory's, where it holds them).
  std::string ShownStem() const;
  /// The merged image's name: the stem and ".TGA", or ".PNG" for a PNG.
  std::string ImageName() const;
  const std::vector<std::unique_ptr<TStrip>>& Strips() const { return strips_; }

  /// After a load with `list_cels`: each cel's name once, in merge-file
  /// order, as the dependency file names it before its escaping. Fails on a
  /// name a build tool would misread, CMake's among them.
  std::vector<std::string> ListedCels() const;
  /// After a load with `list_cels`: writes the dependency file alone, as a
  /// whole run would, its folder and the output folder made.
  void SaveDependencyFile();
  /// After a load: every file the run writes, in the table of outputs'
  /// order, as the tool names them.
  std::vector<std::string> OutputNames() const;

  /// After a listing with --strict: each cel that names no file, or names
  /// one only where names ignore case, or whose name another host reads as
  /// another file, in merge-file order. The listing fails where there is one.
  const std::vector<RunNote>& ListingProblems() const { return problems_; }

  /// What the user is told about options that may not do what was meant,
  /// once the cels are loaded: the first cel whose transparency an RGB PNG
  /// sheet drops, an atlas of a TGA sheet, which browsers do not load.
  std::vector<RunNote> Notes() const;

  /// Where a failure of this run comes from: the line being read, the $CEL
  /// line of the cel involved, the $OUTPUTDIR line of an output's directory,
  /// or the option that named the file.
  FailureSource SourceOf(const Failure& failure) const;

 private:
  // The name checks of every output an option asks for, over the strips and
  // cels line by line, and where a dependency file is asked for, its own.
  void CheckNames();
  // With --strict: each cel's name read alike on every host, and, listing,
  // naming a file.
  void CheckCelsOnEveryHost();
  // The strips, and every cel loaded (or, listing, known by its name), in
  // merge-file order; the failure the reading met, once they are.
  void LoadCels();
  void AddCel(const MergeDescription::Cel& cel);
  // Fails where `name` cannot be named in the dependency file.
  void CheckDependencyName(const std::string& name, NameRole role,
                           std::optional<int> line) const;
  std::unique_ptr<OutputFile> WriteDependencyFile() const;
  // Names the outputs after the merge file, checks every name, makes the
  // output folder and checks every output against every other file of the
  // run.
  void NameOutputs();
  // The file written for the output of `role`; null for none.
  OutputFile* FileOf(FileRole role);

  MergeOptions options_;
  std::string merge_file_;
  int line_ = 0;      // the line being read or checked, while loading
  std::string text_;  // the merge file's, which the description reads
  MergeDescription description_;
  std::string output_dir_shown_;  // as the saving line shows it
  RunFiles files_;                // every file the run reads and writes

  std::string output_dir_;
  std::string base_name_;
  std::vector<std::unique_ptr<TStrip>> strips_;
  std::unique_ptr<CelSources> cel_sources_;  // from the load to the save
  MadeFolders made_folders_;  // before the outputs, which stand in them
  Layout layout_;
  std::optional<TTGAHeader> merged_header_;  // once DoMerge has laid out
  // The outputs written whole before the save, by role.
  std::vector<std::pair<FileRole, std::unique_ptr<OutputFile>>> written_;
  // With --depfile: how names are written in it.
  std::unique_ptr<DependencyNames> dependency_names_;
  // The first cel with alpha that the sheet puts on black: its name, line.
  std::optional<std::pair<std::string, int>> alpha_dropped_;
  // Another merge file of the folder that gives the same outputs, with
  // --strict.
  std::string same_outputs_;
  std::vector<RunNote> problems_;  // of a listing, with --strict
};

#endif  // PLENKART_MERGE_MERGE_JOB_H_
