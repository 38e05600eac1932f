#include "merge/merge_job.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "image/cel_loader.h"
#include "image/png/png_writer.h"
#include "image/tga/tga_sheet_writer.h"
#include "merge/ansi_text.h"
#include "merge/host_checks.h"
#include "merge/load_read_ahead.h"
#include "merge/merge_file_text.h"
#include "merge/missing_cel_hint.h"
#include "merge/output_names.h"
#include "merge/sheet_composer.h"
#include "merge/strict_checks.h"
#include "merge/text_sink.h"
#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/job_pool.h"
#include "platform/path.h"

namespace {

using TextWriter = std::function<void(TextSink&)>;

// Writes the text `write` gives into `file`, a block at a time.
void WriteText(OutputFile& file, const TextWriter& write) {
  TextSink sink(
      [&](std::string_view block) { file.Write(block.data(), block.size()); });
  write(sink);
  sink.Flush();
}

// An output an option names, written into its temporary; a failure names it
// as the command line did, whatever links it goes through.
std::unique_ptr<OutputFile> WriteNamedOutput(const std::string& name,
                                             const TextWriter& write) {
  try {
    auto file = std::make_unique<OutputFile>(name);
    WriteText(*file, write);
    return file;
  } catch (const Failure& e) {
    throw Failure(e.what(), name, e.Reason());
  }
}

// Never returns, so callers need no branch after it. `file` stays empty where the line itself is
// at fault and not a file it names.
[[noreturn]] void FailAtLine(const std::string& what, int line_number,
                             std::string reason, std::string file = "") {
  throw Failure(what + "  Line " + std::to_string(line_number), std::move(file),
                std::move(reason));
}

// Loading asks here through CelKindsFor and SaveMerge asks here directly, so cels are loaded for
// the same pixel form the sheet is written in.
SheetPixels PixelsFor(const MergeOptions& options) {
  return options.alpha ? SheetPixels::kBgra : SheetPixels::kBgr;
}

CelKinds CelKindsFor(const MergeOptions& options) {
  return {options.alpha || options.png, PixelsFor(options)};
}

// The parts of `folder` as an absolute name written alike on every host,
// "." and empty ones left out.
std::vector<std::string> PartsOf(const std::string& folder) {
  std::string rest =
      NameForBuildTools(AbsoluteName(folder.empty() ? "." : folder));
  std::vector<std::string> parts;
  while (!rest.empty()) {
    const std::size_t start = FileNameStart(rest);
    std::string part = rest.substr(start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    rest.resize(start == 0 ? 0 : start - 1);  // the separator too
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// Whether making the folder `made` (and those above it) makes `folder`.
bool IsMadeWith(const std::string& folder, const std::string& made) {
  const std::vector<std::string> inner = PartsOf(made);
  const std::vector<std::string> outer = PartsOf(folder);
  return outer.size() <= inner.size() &&
         std::equal(outer.begin(), outer.end(), inner.begin());
}

// Helper threads for deflating a PNG sheet of `pieces` pieces: one per
// processor, none where there is only one processor or one piece. From
// eight processors on, one is left to the main line, whose composing and
// writing then take a processor's worth: a helper there only slows it
// (a 16384 x 16384 sheet took 0.45 s with fifteen helpers on fifteen, 0.34 s
// with fourteen). And a helper pays for its start (a thread, a deflate
// state, its buffers; under Wine a thread alone costs about 2 ms) over at
// least five pieces: 100 cels of 256 x 256 took 0.053 s on fourteen
// helpers, 0.043 s on eight.
std::size_t DeflateHelpers(std::int64_t pieces) {
  const std::size_t processors = ProcessorsAvailable();
  if (processors <= 1 || pieces <= 1) return 0;
  constexpr std::size_t kPiecesPerHelper = 5;
  const std::size_t shared = processors >= 8 ? processors - 1 : processors;
  const std::size_t worth =
      (static_cast<std::size_t>(pieces) + kPiecesPerHelper - 1) /
      kPiecesPerHelper;
  return std::min({shared, worth, std::size_t{32}});
}

}  // namespace

const std::string& MergeOptions::NamedFile(FileRole role) const {
  static const std::string kNone;
  for (const auto& [named, file] : named_files) {
    if (named == role) return file;
  }
  return kNone;
}

TMerge::TMerge(MergeOptions options)
    : options_(std::move(options)),
      output_dir_(WithTrailingSeparator(CurrentDirectory())),
      cel_sources_(std::make_unique<CelSources>(
          KeptPixelBudget(kKeptPixelBytes, kKeptPixelBytesPerCel,
                          kMostKeptPixelBytes),
          std::max(kOpenCelFiles, FilesKeptOpenFromLoad()),
          FilesKeptOpenFromLoad())) {
  if (!options_.output_dir.empty()) {
    output_dir_ = WithTrailingSeparator(options_.output_dir);
  }
  output_dir_shown_ = NameForConsole(output_dir_);
}

void TMerge::LoadMergeFile(const std::string& file_name) {
  merge_file_ = file_name;
  base_name_ =
      options_.base_name.empty() ? BaseNameOf(file_name) : options_.base_name;
  // Windows keeps names for devices: outputs named so would be written into
  // the device, and no file made.
  if (NamesADevice(base_name_ + ".TGA")) {
    throw Failure(
        "Merge file " + file_name + " names its outputs a device !", file_name,
        base_name_ + " is the name of a device on Windows, into which " +
            base_name_ + ".TGA and " + base_name_ +
            ".INC would be written: rename the merge file");
  }
  std::string bytes;
  {
    InputFile file(file_name);
    files_.AddMergeFile(file_name, file.Identity());
    bytes = file.ReadToEnd();
  }
  // In the order of the commit, the dependency file first.
  for (const OutputKind* kind : OutputsInCommitOrder()) {
    const std::string& file = options_.NamedFile(kind->role);
    if (!file.empty()) {
      files_.AddNamedOutput(kind->role, file, std::string(kind->option));
    }
  }
  files_.CheckAgainstMergeFile();
  const std::string& dependency_file =
      options_.NamedFile(FileRole::kDependencyFile);
  if (!dependency_file.empty()) {
    dependency_names_ = std::make_unique<DependencyNames>(dependency_file);
    CheckDependencyName(file_name, NameRole::kPrerequisite, std::nullopt);
  }
  text_ = MergeFileText(std::move(bytes));
  description_ = DescribeMergeFile(text_);
  // --output-dir decides where the outputs go.
  if (options_.output_dir.empty() && description_.output_dir_line > 0) {
    output_dir_ = description_.output_dir;
    output_dir_shown_ = description_.output_dir_written;
  }
  // What --strict checks is the merge's: a listing leaves it to the run.
  if (options_.strict && !options_.list_cels) {
    CheckStrictly(description_, base_name_, options_.pascal_arrays, line_);
  }
  if (options_.strict) {
    CheckCelsOnEveryHost();
    if (options_.base_name.empty()) {
      same_outputs_ = OtherMergeFileOfTheSameBase(file_name).value_or("");
    }
  }
  CheckNames();
  LoadCels();
}

void TMerge::CheckCelsOnEveryHost() {
  // Loading says what is missing, and what was meant; a listing says it
  // here, but for the dependency file alone, written before the build makes
  // the cels.
  const bool missing = options_.list_cels &&
                       options_.NamedFile(FileRole::kDependencyFile).empty();
  for (CelProblem& problem :
       CelsReadOtherwiseElsewhere(description_, merge_file_, missing)) {
    if (!options_.list_cels) {
      line_ = problem.line;
      FailAtLine(
          "Cel " + problem.name + " names another file on another host !",
          problem.line, problem.why, problem.name);
    }
    RunNote& note = problems_.emplace_back();
    note.source = {merge_file_, problem.line, merge_file_};
    note.file = std::move(problem.name);
    note.text = std::move(problem.why);
  }
  line_ = 0;
}

void TMerge::CheckNames() {
  for (const auto& named : options_.named_files) {
    const OutputKind& kind = OutputKindOf(named.first);
    const std::string& file = named.second;
    if (kind.why_not == nullptr) continue;
    const auto check = [&](const std::string& name, NameKind name_kind,
                           const std::string& what, int line) {
      const std::optional<std::string> why =
          kind.why_not(name, name_kind, file);
      if (!why) return;
      line_ = line;
      FailAtLine(what + " " + std::string(kind.refusal) + " !", line,
                 *why + ", or leave out " + std::string(kind.option), name);
    };
    for (const MergeDescription::Strip& strip : description_.strips) {
      if (description_.failure && strip.line > description_.failure_line) break;
      check(strip.name, NameKind::kStrip, "Strip name \"" + strip.name + "\"",
            strip.line);
      for (const MergeDescription::Cel& cel : strip.cels) {
        check(cel.name, NameKind::kCel, cel.name, cel.line);
      }
    }
  }
  if (!dependency_names_) return;
  for (const MergeDescription::Cel* cel : description_.Cels()) {
    line_ = cel->line;
    CheckDependencyName(cel->name, NameRole::kPrerequisite, cel->line);
  }
  line_ = 0;
}

void TMerge::LoadCels() {
  std::vector<std::string_view> names;
  for (const MergeDescription::Cel* cel : description_.Cels()) {
    names.push_back(cel->name);
  }
  // Listing the cels opens none.
  std::optional<LoadReadAhead> ahead;
  if (!options_.list_cels) ahead.emplace(names);
  std::size_t loaded = 0;
  if (ahead) ahead->Passed(0);
  for (const MergeDescription::Strip& strip : description_.strips) {
    line_ = strip.line;
    strips_.push_back(std::make_unique<TStrip>(strip.name));
    for (const MergeDescription::Cel& cel : strip.cels) {
      line_ = cel.line;
      AddCel(cel);
      if (ahead) ahead->Passed(++loaded);
    }
  }
  if (description_.failure) {
    line_ = description_.failure_line;
    throw *description_.failure;
  }
  line_ = 0;
}

void TMerge::AddCel(const MergeDescription::Cel& described) {
  const std::string& name = described.name;
  if (options_.list_cels) {
    // Known by the file the name names now, should an output take its
    // place.
    files_.AddCel(name, described.line,
                  ExistingFileId(name).value_or(FileId{}));
    files_.CheckAgainstLastCel();
    return;
  }
  std::unique_ptr<Cel> cel;
  try {
    cel = LoadCel(name, CelKindsFor(options_), *cel_sources_);
  } catch (const Failure& e) {
    // A name that names nothing: what it probably meant, for the diagnostic.
    if (e.File() == name && (std::string_view(e.what()) == kFileNotFound ||
                             std::string_view(e.what()) == kInvalidFilename)) {
      if (const std::optional<std::string> hint =
              MissingCelHint(name, merge_file_)) {
        throw Failure(e.what(), name, e.Reason() + *hint);
      }
    }
    throw;
  }
  if (!alpha_dropped_ && !options_.alpha && cel->HasAlpha()) {
    alpha_dropped_.emplace(name, described.line);
  }
  files_.AddCel(name, described.line, cel->Identity());
  files_.CheckAgainstLastCel();
  strips_.back()->AddTGA(std::move(cel));
}

void TMerge::CheckDependencyName(const std::string& name, NameRole role,
                                 std::optional<int> line) const {
  // An output and an input are written in different forms, and the test must see the form that
  // will be written. Callers make sure that dependency_names_ is there.
  const std::string written = role == NameRole::kOutput
                                  ? dependency_names_->Target(name)
                                  : (*dependency_names_)(name);
  const std::optional<std::string> why = UnwritableName(written, role);
  if (!why) return;
  const std::string what = name + " cannot be named in a dependency file !";
  const std::string reason = *why + ": rename it, or leave out --depfile";
  // With a line the failure points at the $CEL line; the merge file and the outputs have none.
  if (line) FailAtLine(what, *line, reason, name);
  throw Failure(what, name, reason);
}

void TMerge::DoMerge() {
  Layout layout = LayOut(strips_, options_.layout);
  const std::int64_t limit =
      options_.layout.power_of_two ? kLargestPowerOfTwoSide : kLargestSide;
  if (layout.width > limit || layout.height > limit) {
    const std::string size =
        std::to_string(layout.width) + " x " + std::to_string(layout.height);
    const std::string most =
        std::to_string(limit) + " x " + std::to_string(limit);
    throw Failure(
        "Merged Image too large (" + size + "), the limit is " + most + " !",
        "",
        options_.layout.power_of_two
            ? "the strips make an image of " + size +
                  " pixels with its sides rounded up to powers of two, where "
                  "the largest a TGA or this tool's PNG holds is " +
                  most
            : "the strips make an image of " + size +
                  " pixels, where a TGA holds at most " + most);
  }
  if (options_.png && (layout.width == 0 || layout.height == 0)) {
    const std::string size =
        std::to_string(layout.width) + " x " + std::to_string(layout.height);
    throw Failure("Merged Image of " + size + " cannot be a PNG !", "",
                  "the strips make an image of " + size +
                      " pixels, where a PNG is at least 1 x 1");
  }
  NameOutputs();
  const SheetRecord sheet{layout, base_name_, ImageName(), options_.alpha,
                          options_.pascal_arrays};
  // Each in its place in the table, the include file first, as the run
  // always wrote it; the dependency file last, naming them all.
  std::vector<std::pair<FileRole, std::unique_ptr<OutputFile>>> written;
  for (const OutputKind& kind : OutputKinds()) {
    if (kind.write == nullptr) continue;
    const std::string file = kind.role == FileRole::kIncludeFile
                                 ? OutputStem() + ".INC"
                                 : options_.NamedFile(kind.role);
    if (file.empty()) continue;
    if (kind.why_not != nullptr) {
      const std::string image = sheet.image;
      if (const std::optional<std::string> why =
              kind.why_not(image, NameKind::kImage, file)) {
        throw Failure("Image " + image + " " + std::string(kind.refusal) + " !",
                      image,
                      *why + ", or leave out " + std::string(kind.option));
      }
    }
    const auto write = [&](TextSink& out) { kind.write(sheet, file, out); };
    std::unique_ptr<OutputFile> output;
    if (kind.role == FileRole::kIncludeFile) {
      output = std::make_unique<OutputFile>(file);
      WriteText(*output, write);
    } else {
      output = WriteNamedOutput(file, write);
      files_.SetTarget(kind.role, output->Target());
    }
    written.emplace_back(kind.role, std::move(output));
  }
  if (auto dependency_file = WriteDependencyFile()) {
    files_.SetTarget(FileRole::kDependencyFile, dependency_file->Target());
    written.emplace_back(FileRole::kDependencyFile, std::move(dependency_file));
  }
  written_ = std::move(written);
  merged_header_ =
      TopFirstHeader(static_cast<std::uint16_t>(layout.width),
                     static_cast<std::uint16_t>(layout.height), options_.alpha);
  layout_ = std::move(layout);
}

void TMerge::NameOutputs() {
  NameOrigin folder{"", "", description_.output_dir_line};
  if (!options_.output_dir.empty()) {
    folder = {"--output-dir", options_.output_dir, 0};
  }
  const std::string include_name = OutputStem() + ".INC";
  files_.SetMergeOutputs(
      {{FileRole::kImage, ImageName()}, {FileRole::kIncludeFile, include_name}},
      output_dir_, folder);
  // Every name known good before any folder is made.
  if (dependency_names_) {
    for (const std::string& target : files_.Targets()) {
      CheckDependencyName(target, NameRole::kOutput, std::nullopt);
    }
  }
  for (const auto& [role, named] : options_.named_files) {
    if (!options_.output_dir.empty() &&
        IsMadeWith(DirectoryPrefix(named), options_.output_dir)) {
      continue;
    }
    FailWhereFolderIsMissing(named);
  }
  if (options_.output_dir.empty()) {
    try {
      FailWhereFolderIsMissing(output_dir_);
    } catch (const Failure& e) {
      // The folder $OUTPUTDIR names, which the option would make.
      if (description_.output_dir_line == 0) throw;
      throw Failure(e.what(), include_name,
                    e.Reason() + " (the folder " + output_dir_shown_ +
                        " that $OUTPUTDIR names does not exist: make it, or "
                        "give --output-dir " +
                        output_dir_shown_ + ", which makes it)");
    }
  }
  if (!options_.output_dir.empty()) {
    try {
      made_folders_.Make(options_.output_dir);
    } catch (const Failure& e) {
      throw Failure(
          "Output directory " + options_.output_dir + " cannot be made !",
          options_.output_dir, e.File() + ": " + e.Reason());
    }
  }
  // Every output against every other file of the run, as the files stand
  // now that their folder is made.
  files_.CheckOutputs();
}

std::unique_ptr<OutputFile> TMerge::WriteDependencyFile() const {
  if (!dependency_names_) return nullptr;
  const DependencyNames& names = *dependency_names_;
  std::vector<std::string> targets;
  for (const std::string& output : files_.Targets()) {
    targets.push_back(names.Target(output));
  }
  // The merge file and its cels, in merge-file order; each file once.
  std::vector<std::string> prerequisites;
  for (const std::string& input : files_.Prerequisites()) {
    prerequisites.push_back(names(input));
  }
  return WriteNamedOutput(
      options_.NamedFile(FileRole::kDependencyFile),
      [&](TextSink& out) { out << DependencyRules(targets, prerequisites); });
}

std::vector<std::string> TMerge::ListedCels() const {
  const DependencyNames names(options_.NamedFile(FileRole::kDependencyFile));
  std::vector<std::string> listed;
  const std::vector<std::string> inputs = files_.Prerequisites();
  for (auto input = inputs.begin() + 1; input != inputs.end(); ++input) {
    const std::string name = names(*input);
    std::optional<std::string> why =
        UnwritableName(name, NameRole::kPrerequisite);
    if (!why) why = WhyCMakeMisreads(name);
    if (why) {
      throw Failure(*input + " cannot be listed for a build !", *input,
                    *why + ": rename it");
    }
    listed.push_back(name);
  }
  return listed;
}

void TMerge::SaveDependencyFile() {
  NameOutputs();
  auto dependency_file = WriteDependencyFile();
  if (dependency_file) {
    files_.SetTarget(FileRole::kDependencyFile, dependency_file->Target());
  }
  OutputFile::CommitTogether({{dependency_file.get(), CommitPart::kRecord}});
  made_folders_.Keep();
}

std::vector<std::string> TMerge::OutputNames() const {
  std::vector<std::string> names;
  for (const OutputKind& kind : OutputKinds()) {
    if (kind.role == FileRole::kImage) {
      names.push_back(ImageName());
    } else if (kind.role == FileRole::kIncludeFile) {
      names.push_back(OutputStem() + ".INC");
    } else if (const std::string& file = options_.NamedFile(kind.role);
               !file.empty()) {
      names.push_back(file);
    }
  }
  return names;
}

OutputFile* TMerge::FileOf(FileRole role) {
  for (auto& [written, file] : written_) {
    if (written == role) return file.get();
  }
  return nullptr;
}

void TMerge::SaveMerge() {
  if (!merged_header_) {
    throw Failure("[Internal] Merged Image not Complete !");
  }
  OutputFile image(ImageName());
  const SheetPixels pixels = PixelsFor(options_);
  // A PNG's bands are its pieces, deflated side by side: smaller ones.
  const std::int64_t band_rows = BandRowsOf(
      layout_, BytesOf(pixels),
      options_.png ? PngBandBytes(static_cast<std::uint64_t>(layout_.width) *
                                  layout_.height * BytesOf(pixels))
                   : kBandBytes);
  if (options_.png) {
    PngSheetWriter writer(
        image, merged_header_->Width, merged_header_->Height, pixels, band_rows,
        DeflateHelpers((layout_.height + band_rows - 1) / band_rows));
    ComposeSheet(EncoderOf(writer), layout_, BytesOf(pixels), *cel_sources_,
                 band_rows);
    writer.Finish();
  } else {
    TgaSheetWriter writer(image, *merged_header_, band_rows);
    ComposeSheet(EncoderOf(writer), layout_, BytesOf(pixels), *cel_sources_,
                 band_rows);
  }
  cel_sources_.reset();
  // In the order of the table: the dependency file first, the include file
  // last. Should the process die between the renames, the include file,
  // the one a build compiles, is still the earlier one and older than its
  // inputs, so the next build makes all again, knowing every input by then.
  const std::span<const OutputKind* const> order = OutputsInCommitOrder();
  std::vector<CommitItem> commit;
  for (const OutputKind* kind : order) {
    commit.emplace_back(
        kind->role == FileRole::kImage ? &image : FileOf(kind->role),
        kind->commit_rank == 0 ? CommitPart::kRecord : CommitPart::kOutput,
        options_.keep_unchanged && kind->compiled);
  }
  OutputFile::CommitTogether(commit, [&](std::size_t a, std::size_t b) {
    files_.FailAsOneFile(order[a]->role, order[b]->role);
  });
  made_folders_.Keep();
  written_.clear();
}

// The image and the include file share this stem and differ in their endings: folder "out/" and
// name "walk" give out/walk.TGA and out/walk.INC.
std::string TMerge::OutputStem() const {
  return JoinNames(output_dir_, base_name_);
}

// The same stem for messages, built from the shown forms; files are opened by OutputStem.
std::string TMerge::ShownStem() const {
  return JoinNames(output_dir_shown_, NameForConsole(base_name_));
}

// DoMerge, NameOutputs and SaveMerge all take the name from here, so the file checked is the file
// written.
std::string TMerge::ImageName() const {
  return OutputStem() + (options_.png ? ".PNG" : ".TGA");
}

std::vector<RunNote> TMerge::Notes() const {
  std::vector<RunNote> notes;
  const auto note = [&](FailureSource source, const std::string& file,
                        const std::string& text) {
    RunNote& added = notes.emplace_back();
    added.source = std::move(source);
    added.file = file;
    added.text = text;
  };
  if (!same_outputs_.empty()) {
    note({merge_file_, std::nullopt, merge_file_}, "",
         same_outputs_ + " beside it names its outputs " + base_name_ +
             ".* too, so that each run replaces the other's: give either "
             "--base-name");
  }
  if (alpha_dropped_) {
    const auto& [name, line] = *alpha_dropped_;
    note({merge_file_, line, merge_file_}, name,
         "its transparency is dropped: the sheet has no alpha, so its pixels "
         "are put on black; give --alpha to keep it");
  }
  if (!options_.png) {
    for (const FileRole atlas : {FileRole::kAtlas, FileRole::kArrayAtlas}) {
      const std::string& file = options_.NamedFile(atlas);
      if (file.empty()) continue;
      note({std::string(OutputKindOf(atlas).option) + " " + file, std::nullopt,
            file},
           file,
           "the atlas names a TGA sheet, which browsers and their engines do "
           "not load: give --png as well");
    }
  }
  return notes;
}

// Joins the file a failure names with the line being worked on. This is why `line_` and
// merge_file_ are set before the work they stand for.
FailureSource TMerge::SourceOf(const Failure& failure) const {
  return files_.SourceOf(failure.File(), line_, merge_file_);
}
