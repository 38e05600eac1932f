#include "merge/merge_job.h"

#include <algorithm>
#include <unordered_set>

#include "image/cel_loader.h"
#include "image/png/png_writer.h"
#include "image/tga/tga_sheet_writer.h"
#include "merge/ansi_text.h"
#include "merge/include_file.h"
#include "merge/json_atlas.h"
#include "merge/load_read_ahead.h"
#include "merge/merge_file_text.h"
#include "merge/missing_cel_hint.h"
#include "merge/output_names.h"
#include "merge/pascal_arrays.h"
#include "merge/sheet_composer.h"
#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/job_pool.h"
#include "platform/path.h"
#include "platform/text_lines.h"

namespace {

// An output an option names, written whole into its temporary; a failure
// names it as the command line did, whatever links it goes through.
std::unique_ptr<OutputFile> WriteNamedOutput(const std::string& name,
                                             const std::string& text) {
  try {
    auto file = std::make_unique<OutputFile>(name);
    file->Write(text.data(), text.size());
    return file;
  } catch (const Failure& e) {
    throw Failure(e.what(), name, e.Reason());
  }
}

[[noreturn]] void FailAtLine(const std::string& what, int line_number,
                             std::string reason, std::string file = "") {
  throw Failure(what + "  Line " + std::to_string(line_number), std::move(file),
                std::move(reason));
}

// The first word of `line` when it is one of the tokens written without its
// "$" and followed by "=", as in "CEL = coin.tga": a comment by the rules.
std::optional<std::string> TokenWithoutDollar(std::string_view line) {
  const std::string_view rest = Trim(line);
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string word = UpperCase(Trim(rest.substr(0, equals)));
  if (word == "CEL" || word == "STRIP" || word == "OUTPUTDIR") return word;
  return std::nullopt;
}

// Characters that show as a blank, or as nothing, and are no ASCII blank:
// Unicode's spaces (class Zs) and line and paragraph separators, the soft
// hyphen, the Mongolian vowel separator, the zero-width characters and the
// byte-order mark.
constexpr char32_t kInvisible[] = {
    0x00A0, 0x00AD, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D,
    0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};

// The character at the start of `text` when it is one of those, in UTF-8,
// or the no-break space or soft hyphen byte of Windows-1252: its length in
// bytes and its code point. None otherwise.
std::optional<std::pair<std::size_t, char32_t>> InvisibleAt(
    std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  }
  bool decoded = length > 0 && text.size() >= length;
  for (std::size_t i = 1; decoded && i < length; ++i) {
    decoded = (byte(i) & 0xC0) == 0x80;
    code = code << 6 | (byte(i) & 0x3F);
  }
  if (!decoded) {
    if (lead != 0xA0 && lead != 0xAD) return std::nullopt;
    length = 1, code = lead;
  }
  if (std::find(std::begin(kInvisible), std::end(kInvisible), code) ==
      std::end(kInvisible)) {
    return std::nullopt;
  }
  return std::pair{length, code};
}

// The first such character of `line` when it is a "$" line behind them
// (and blanks): what "cat a.mrg b.mrg" makes of a file that begins with a
// byte-order mark, or an ideographic space typed before a token.
std::optional<char32_t> InvisibleBeforeToken(std::string_view line) {
  std::optional<char32_t> first;
  for (;;) {
    line = Trim(line);
    const auto invisible = InvisibleAt(line);
    if (!invisible) break;
    if (!first) first = invisible->second;
    line.remove_prefix(invisible->first);
  }
  if (line.empty() || line.front() != '$') return std::nullopt;
  return first;
}

// "U+3000".
std::string CodePointName(char32_t code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[code >> shift & 15];
  return name;
}

SheetPixels PixelsFor(const MergeOptions& options) {
  return options.alpha ? SheetPixels::kBgra : SheetPixels::kBgr;
}

CelKinds CelKindsFor(const MergeOptions& options) {
  return {options.alpha || options.png, PixelsFor(options)};
}

// The parts of `folder` as an absolute name, "." and empty ones left out.
std::vector<std::string> PartsOf(const std::string& folder) {
  std::string rest = AbsoluteName(folder.empty() ? "." : folder);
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

// Helper threads for deflating a PNG sheet: one per processor, none where
// there is only one.
std::size_t DeflateHelpers() {
  const std::size_t processors = ProcessorsAvailable();
  return processors > 1 ? std::min<std::size_t>(processors, 32) : 0;
}

}  // namespace

TMerge::TMerge(MergeOptions options)
    : options_(std::move(options)),
      output_dir_(WithTrailingSeparator(CurrentDirectory())),
      cel_sources_(std::make_unique<CelSources>(
          kKeptPixelBytes, std::max(kOpenCelFiles, FilesKeptOpenFromLoad()),
          FilesKeptOpenFromLoad())) {
  if (!options_.output_dir.empty()) {
    output_dir_ = WithTrailingSeparator(options_.output_dir);
  }
  output_dir_shown_ = NameForConsole(output_dir_);
}

void TMerge::LoadMergeFile(const std::string& file_name) {
  merge_file_ = file_name;
  base_name_ = BaseNameOf(file_name);
  std::string bytes;
  {
    InputFile file(file_name);
    files_.AddMergeFile(file_name, file.Identity());
    bytes = file.ReadToEnd();
  }
  if (!options_.dependency_file.empty()) {
    files_.AddNamedOutput(FileRole::kDependencyFile, options_.dependency_file,
                          "--depfile");
  }
  if (!options_.json_file.empty()) {
    files_.AddNamedOutput(FileRole::kAtlas, options_.json_file, "--json");
  }
  files_.CheckAgainstMergeFile();
  if (!options_.dependency_file.empty()) {
    dependency_names_ =
        std::make_unique<DependencyNames>(options_.dependency_file);
    CheckDependencyName(file_name, NameRole::kPrerequisite, std::nullopt);
  }
  const std::string text = MergeFileText(std::move(bytes));
  text_is_utf8_ = TextIsUtf8(text);
  const std::vector<std::string_view> lines = SplitTextLines(text);
  // Listing the cels opens none.
  std::optional<LoadReadAhead> ahead;
  if (!options_.list_cels) ahead.emplace(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line_ = static_cast<int>(i) + 1;
    ProcessLine(lines[i], line_);
    if (ahead) ahead->Passed(i);
  }
  line_ = 0;
  // What --strict checks is the merge's: a listing leaves it to the run.
  if (options_.strict && !options_.list_cels) {
    if (strips_.empty()) {
      throw Failure("Merge file without a $STRIP token !", "",
                    "no $STRIP line: the include file would declare nothing");
    }
    CheckStripHasCels();
    const std::string sheet = SheetSizeStem(base_name_) + "_X";
    if (options_.pascal_arrays && sheet.size() > kPascalIdentifierLength) {
      throw Failure(
          "Constant " + sheet + " is longer than " +
              std::to_string(kPascalIdentifierLength) + " characters !",
          "",
          "the merge file's name gives the constant " + sheet + " of " +
              std::to_string(sheet.size()) +
              " characters, where Free Pascal keeps " +
              std::to_string(kPascalIdentifierLength) + ": use a shorter name");
    }
  }
}

void TMerge::ProcessLine(std::string_view line, int line_number) {
  const std::optional<Directive> directive = ParseDirective(line, line_number);
  if (options_.strict && !options_.list_cels) {
    CheckStrictly(line, line_number, directive);
  }
  if (!directive) return;
  switch (directive->token) {
    case Directive::Token::kOutputDir:
      if (directive->value.empty()) {
        FailAtLine("$OUTPUTDIR token without a directory !", line_number,
                   "an $OUTPUTDIR line without a directory");
      }
      // --output-dir decides where the outputs go.
      if (!options_.output_dir.empty()) break;
      output_dir_ = WithTrailingSeparator(
          NameAsTheFileReads(directive->value, text_is_utf8_));
      output_dir_shown_ = WithTrailingSeparator(directive->value);
      output_dir_line_ = line_number;
      break;
    case Directive::Token::kStrip:
      CheckJsonName(directive->value, "Strip name \"" + directive->value + "\"",
                    line_number);
      strips_.push_back(std::make_unique<TStrip>(directive->value));
      strip_line_ = line_number;
      break;
    case Directive::Token::kCel:
      if (strips_.empty()) {
        FailAtLine("$CEL token before $STRIP token !", line_number,
                   "a $CEL line before the first $STRIP line: a cel belongs "
                   "to the strip above it");
      }
      if (directive->value.empty()) {
        FailAtLine("$CEL token without a file name !", line_number,
                   "a $CEL line without a file name");
      }
      AddCel(NameAsTheFileReads(directive->value, text_is_utf8_), line_number);
      break;
  }
}

void TMerge::AddCel(const std::string& name, int line_number) {
  if (options_.list_cels) {
    // Known by the file the name names now, should an output take its
    // place.
    files_.AddCel(name, line_number, ExistingFileId(name).value_or(FileId{}));
    files_.CheckAgainstLastCel();
    if (dependency_names_) {
      CheckDependencyName(name, NameRole::kPrerequisite, line_number);
    }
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
  CheckJsonName(name, name, line_number);
  if (!alpha_dropped_ && !options_.alpha && cel->HasAlpha()) {
    alpha_dropped_.emplace(name, line_number);
  }
  files_.AddCel(name, line_number, cel->Identity());
  files_.CheckAgainstLastCel();
  if (dependency_names_) {
    CheckDependencyName(name, NameRole::kPrerequisite, line_number);
  }
  strips_.back()->AddTGA(std::move(cel));
}

void TMerge::CheckDependencyName(const std::string& name, NameRole role,
                                 std::optional<int> line) const {
  const std::string written = role == NameRole::kOutput
                                  ? dependency_names_->Target(name)
                                  : (*dependency_names_)(name);
  const std::optional<std::string> why = UnwritableName(written, role);
  if (!why) return;
  const std::string what = name + " cannot be named in a dependency file !";
  const std::string reason = *why + ": rename it, or leave out --depfile";
  if (line) FailAtLine(what, *line, reason, name);
  throw Failure(what, name, reason);
}

// Runs before the line takes effect, so that nothing is built from a line
// that fails here.
void TMerge::CheckStrictly(std::string_view line, int line_number,
                           const std::optional<Directive>& directive) {
  if (!directive) {
    const std::string_view rest = Trim(line);
    if (!rest.empty() && rest.front() == '$' && rest.size() < line.size()) {
      FailAtLine("Blanks before the $ of a token !", line_number,
                 "blanks before \"$\": without --strict the line is ignored");
    }
    if (const std::optional<char32_t> invisible = InvisibleBeforeToken(line)) {
      FailAtLine("Invisible characters before the $ of a token !", line_number,
                 "a character that shows as a blank or as nothing (" +
                     CodePointName(*invisible) +
                     ") before \"$\": without --strict the line is a "
                     "comment");
    }
    if (const std::optional<std::string> token = TokenWithoutDollar(line)) {
      FailAtLine("Token " + *token + " without its $ !", line_number,
                 "a line that does not begin with \"$\" is a comment: write "
                 "$" +
                     *token);
    }
    return;
  }
  std::string stem;
  std::string what;
  if (directive->token == Directive::Token::kStrip) {
    if (!strips_.empty()) CheckStripHasCels();
    if (!GivesPascalIdentifiers(directive->value)) {
      FailAtLine("Strip name \"" + directive->value +
                     "\" is not a Pascal identifier !",
                 line_number,
                 "strip name \"" + directive->value + "\" gives the constant " +
                     UpperCase(directive->value) +
                     "_LEFT, which Pascal refuses: use letters, digits and "
                     "\"_\", not a digit first");
    }
    stem = UpperCase(directive->value);
    what = "strip \"" + directive->value + "\"";
  } else if (directive->token == Directive::Token::kCel && !strips_.empty()) {
    const TStrip& strip = *strips_.back();
    stem = UpperCase(CelStem(strip.Name(), strip.StripImages().size()));
    what = "this cel";
  } else {
    return;
  }
  const std::string longest = LongestConstant(stem);
  if (longest.size() > kPascalIdentifierLength) {
    FailAtLine("Constant " + longest + " is longer than " +
                   std::to_string(kPascalIdentifierLength) + " characters !",
               line_number,
               what + " gives the constant " + longest + " of " +
                   std::to_string(longest.size()) +
                   " characters, where Free Pascal keeps " +
                   std::to_string(kPascalIdentifierLength) +
                   ": use a shorter strip name");
  }
  if (const std::optional<int> first = stems_.Claim(stem, line_number)) {
    FailAtLine("Constant " + stem + "_LEFT declared twice (first by line " +
                   std::to_string(*first) + ") !",
               line_number,
               what + " gives the constants " + stem +
                   "_LEFT, _TOP, _WIDTH and _HEIGHT, which line " +
                   std::to_string(*first) + " gave already");
  }
}

// A strip without cels is 0 x 0: its constants name nothing, and a merge
// file of such strips writes an empty image.
void TMerge::CheckStripHasCels() {
  const TStrip& strip = *strips_.back();
  if (!strip.StripImages().empty()) return;
  line_ = strip_line_;  // the line the failure is about
  FailAtLine("Strip \"" + strip.Name() + "\" without a $CEL token !",
             strip_line_,
             "strip \"" + strip.Name() +
                 "\" has no $CEL line under it: it would be 0 x 0 pixels");
}

void TMerge::DoMerge() {
  Layout layout = LayOut(strips_, options_.layout);
  const std::int64_t limit =
      options_.layout.power_of_two ? kMaxPowerOfTwoSide : kMaxMergedSide;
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
  const std::string image_name = ImageName();
  const std::string include_name = OutputStem() + ".INC";
  auto include_file = std::make_unique<IncludeFile>(include_name);
  for (const PlacedStrip& strip : layout.strips) {
    const std::string& name = strip.strip->Name();
    include_file->Add(name, strip.area);
    int cel_number = 0;
    for (const PlacedCel& cel : strip.cels) {
      include_file->Add(CelStem(name, cel_number++), cel.area);
    }
  }
  if (options_.pascal_arrays) {
    include_file->AddText(PascalArrays(layout, base_name_));
  }
  include_file->Write();
  std::unique_ptr<OutputFile> atlas_file;
  if (!options_.json_file.empty()) {
    const std::string image = ImageNameFrom(options_.json_file, image_name);
    CheckJsonName(image, "Image " + image_name, 0);
    const std::string text = JsonAtlasText(
        layout, {image, layout.width, layout.height, options_.alpha});
    atlas_file = WriteNamedOutput(options_.json_file, text);
    files_.SetTarget(FileRole::kAtlas, atlas_file->Target());
  }
  auto dependency_file = WriteDependencyFile();
  include_file_ = std::move(include_file);
  dependency_file_ = std::move(dependency_file);
  atlas_file_ = std::move(atlas_file);
  if (dependency_file_) {
    files_.SetTarget(FileRole::kDependencyFile, dependency_file_->Target());
  }
  merged_header_ =
      TopFirstHeader(static_cast<std::uint16_t>(layout.width),
                     static_cast<std::uint16_t>(layout.height), options_.alpha);
  layout_ = std::move(layout);
}

void TMerge::NameOutputs() {
  NameOrigin folder{"", "", output_dir_line_};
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
  for (const std::string* named :
       {&options_.dependency_file, &options_.json_file}) {
    if (named->empty() ||
        (!options_.output_dir.empty() &&
         IsMadeWith(DirectoryPrefix(*named), options_.output_dir))) {
      continue;
    }
    FailWhereFolderIsMissing(*named);
  }
  if (options_.output_dir.empty()) {
    try {
      FailWhereFolderIsMissing(output_dir_);
    } catch (const Failure& e) {
      // The folder $OUTPUTDIR names, which the option would make.
      if (output_dir_line_ == 0) throw;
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
  return WriteNamedOutput(options_.dependency_file,
                          DependencyRules(targets, prerequisites));
}

std::vector<std::string> TMerge::ListedCels() const {
  const DependencyNames names(options_.dependency_file);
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
  dependency_file_ = WriteDependencyFile();
  if (dependency_file_) {
    files_.SetTarget(FileRole::kDependencyFile, dependency_file_->Target());
  }
  OutputFile::CommitTogether({{dependency_file_.get(), CommitPart::kRecord}});
  made_folders_.Keep();
  dependency_file_.reset();
}

void TMerge::CheckJsonName(const std::string& text, const std::string& what,
                           int line) const {
  if (options_.json_file.empty() || TextInUtf8(text)) return;
  const std::string message = what + " cannot be written in the JSON atlas !";
  const std::string reason =
      "its bytes are not UTF-8, as JSON text must be: save the merge file "
      "as UTF-8, or leave out --json";
  if (line > 0) FailAtLine(message, line, reason, text);
  throw Failure(message, text, reason);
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
    PngSheetWriter writer(image, merged_header_->Width, merged_header_->Height,
                          pixels, band_rows, DeflateHelpers());
    ComposeSheet(EncoderOf(writer), layout_, BytesOf(pixels), *cel_sources_,
                 band_rows);
    writer.Finish();
  } else {
    TgaSheetWriter writer(image, *merged_header_, band_rows);
    ComposeSheet(EncoderOf(writer), layout_, BytesOf(pixels), *cel_sources_,
                 band_rows);
  }
  cel_sources_.reset();
  // The dependency file first, the include file last: should the process
  // die between the renames, the include file, the one a build compiles, is
  // still the earlier one and older than its inputs, so the next build makes
  // all again, knowing every input by then.
  const auto file_of = [&](FileRole role) -> OutputFile* {
    switch (role) {
      case FileRole::kDependencyFile:
        return dependency_file_.get();
      case FileRole::kImage:
        return &image;
      case FileRole::kIncludeFile:
        return &include_file_->File();
      case FileRole::kAtlas:
        return atlas_file_.get();
      default:
        return nullptr;
    }
  };
  std::vector<CommitItem> commit;
  for (const FileRole role : kCommitOrder) {
    commit.emplace_back(
        file_of(role), CommitPartOf(role),
        options_.keep_unchanged && role == FileRole::kIncludeFile);
  }
  OutputFile::CommitTogether(commit, [&](std::size_t a, std::size_t b) {
    files_.FailAsOneFile(kCommitOrder[a], kCommitOrder[b]);
  });
  made_folders_.Keep();
  include_file_.reset();
  dependency_file_.reset();
  atlas_file_.reset();
}

std::string TMerge::OutputStem() const {
  return JoinNames(output_dir_, base_name_);
}

std::string TMerge::ShownStem() const {
  return JoinNames(output_dir_shown_, NameForConsole(base_name_));
}

std::string TMerge::ImageName() const {
  return OutputStem() + (options_.png ? ".PNG" : ".TGA");
}

std::vector<RunNote> TMerge::Notes() const {
  std::vector<RunNote> notes;
  const auto note = [&](FailureSource source, const std::string& file,
                        const char* text) {
    RunNote& added = notes.emplace_back();
    added.source = std::move(source);
    added.file = file;
    added.text = text;
  };
  if (alpha_dropped_) {
    const auto& [name, line] = *alpha_dropped_;
    note({merge_file_, line, merge_file_}, name,
         "its transparency is dropped: the sheet has no alpha, so its pixels "
         "are put on black; give --alpha to keep it");
  }
  if (!options_.json_file.empty() && !options_.png) {
    note({"--json " + options_.json_file, std::nullopt, options_.json_file},
         options_.json_file,
         "the atlas names a TGA sheet, which browsers and their engines do "
         "not load: give --png as well");
  }
  return notes;
}

FailureSource TMerge::SourceOf(const Failure& failure) const {
  return files_.SourceOf(failure.File(), line_, merge_file_);
}
