#include "merge/merge_job.h"

#include <algorithm>
#include <unordered_set>

#include "merge/ansi_text.h"
#include "merge/dependency_file.h"
#include "merge/include_file.h"
#include "merge/load_read_ahead.h"
#include "merge/merge_file_text.h"
#include "merge/merged_image_writer.h"
#include "merge/output_names.h"
#include "platform/failure.h"
#include "platform/input_file.h"
#include "platform/path.h"
#include "platform/text_lines.h"

namespace {

[[noreturn]] void FailAtLine(const std::string& what, int line_number,
                             std::string reason) {
  throw Failure(what + "  Line " + std::to_string(line_number), "",
                std::move(reason));
}

}  // namespace

TMerge::TMerge(MergeOptions options)
    : options_(std::move(options)),
      output_dir_(WithTrailingSeparator(CurrentDirectory())),
      cel_files_(std::make_unique<InputFileCache>(
          std::max(kOpenCelFiles, FilesKeptOpenFromLoad()),
          FilesKeptOpenFromLoad())) {}

void TMerge::LoadMergeFile(const std::string& file_name) {
  merge_file_ = file_name;
  base_name_ = BaseNameOf(file_name);
  const std::string text = MergeFileText(InputFile(file_name).ReadToEnd());
  const std::vector<std::string_view> lines = SplitTextLines(text);
  LoadReadAhead ahead(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line_ = static_cast<int>(i) + 1;
    ProcessLine(lines[i], line_);
    ahead.Passed(i);
  }
  line_ = 0;
  if (options_.strict && strips_.empty()) {
    throw Failure("Merge file without a $STRIP token !", "",
                  "no $STRIP line: the include file would declare nothing");
  }
}

void TMerge::ProcessLine(std::string_view line, int line_number) {
  const std::optional<Directive> directive = ParseDirective(line, line_number);
  if (options_.strict) CheckStrictly(line, line_number, directive);
  if (!directive) return;
  switch (directive->token) {
    case Directive::Token::kOutputDir:
      if (directive->value.empty()) {
        FailAtLine("$OUTPUTDIR token without a directory !", line_number,
                   "an $OUTPUTDIR line without a directory");
      }
      output_dir_ = WithTrailingSeparator(directive->value);
      output_dir_line_ = line_number;
      break;
    case Directive::Token::kStrip:
      strips_.push_back(std::make_unique<TStrip>(directive->value));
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
      AddCel(directive->value, line_number);
      break;
  }
}

void TMerge::AddCel(const std::string& name, int line_number) {
  strips_.back()->AddTGA(
      TTGALoader::CreateFromFile(name, kept_pixels_, *cel_files_));
  cel_lines_.push_back(line_number);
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
    return;
  }
  std::string stem;
  std::string what;
  if (directive->token == Directive::Token::kStrip) {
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
    stem = UpperCase(strip.Name()) + "_CEL_" +
           std::to_string(strip.StripImages().size());
    what = "this cel";
  } else {
    return;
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

void TMerge::DoMerge() {
  Layout layout = LayOut(strips_);
  if (layout.width > kMaxMergedSide || layout.height > kMaxMergedSide) {
    const std::string size =
        std::to_string(layout.width) + " x " + std::to_string(layout.height);
    throw Failure(
        "Merged Image too large (" + size + "), the limit is 65535 x 65535 !",
        "",
        "the strips make an image of " + size +
            " pixels, where a TGA holds at most 65535 x 65535");
  }
  const std::string image_name = OutputStem() + ".TGA";
  const std::string include_name = OutputStem() + ".INC";
  auto include_file = std::make_unique<IncludeFile>(include_name);
  for (const PlacedStrip& strip : layout.strips) {
    const std::string& name = strip.strip->Name();
    include_file->Add(name, strip.area);
    int cel_number = 0;
    for (const PlacedCel& cel : strip.cels) {
      include_file->Add(name + "_CEL_" + std::to_string(cel_number++),
                        CelArea(strip, cel));
    }
  }
  include_file->Write();
  auto dependency_file = WriteDependencyFile({image_name, include_name});
  include_file_ = std::move(include_file);
  dependency_file_ = std::move(dependency_file);
  merged_header_ = TopFirstHeader(static_cast<std::uint16_t>(layout.width),
                                  static_cast<std::uint16_t>(layout.height));
  layout_ = std::move(layout);
}

std::unique_ptr<OutputFile> TMerge::WriteDependencyFile(
    const std::vector<std::string>& outputs) const {
  const std::string& path = options_.dependency_file;
  if (path.empty()) return nullptr;
  for (const std::string& output : outputs) {
    if (AbsolutePath(output) == AbsolutePath(path)) {
      throw Failure("Dependency file " + path + " is an output !", path,
                    "the dependency file would replace an output: name "
                    "another file");
    }
  }
  const DependencyNames names(path);
  std::vector<std::string> targets;
  for (const std::string& output : outputs) targets.push_back(names(output));
  // The strips and their cels stand in merge-file order; each file once.
  std::vector<std::string> prerequisites{names(merge_file_)};
  std::unordered_set<std::string_view> named;
  for (const auto& strip : strips_) {
    for (const auto& cel : strip->StripImages()) {
      if (named.insert(cel->FileName()).second) {
        prerequisites.push_back(names(cel->FileName()));
      }
    }
  }
  const std::string text = DependencyRules(targets, prerequisites);
  auto file = std::make_unique<OutputFile>(path);
  file->Write(text.data(), text.size());
  return file;
}

void TMerge::SaveMerge() {
  if (!merged_header_) {
    throw Failure("[Internal] Merged Image not Complete !");
  }
  OutputFile image(OutputStem() + ".TGA");
  WriteMergedImage(image, *merged_header_, layout_, *cel_files_);
  cel_files_.reset();
  // The dependency file first, the include file last: should the process
  // die between the renames, the include file, the one a build compiles, is
  // still the earlier one and older than its inputs, so the next build makes
  // all again, knowing every input by then.
  OutputFile::CommitTogether(
      {dependency_file_.get(), &image, &include_file_->File()});
  include_file_.reset();
  dependency_file_.reset();
}

std::string TMerge::OutputStem() const {
  return JoinNames(output_dir_, base_name_);
}

std::optional<int> TMerge::LineOf(const Failure& failure) const {
  if (line_ > 0) return line_;
  const std::string& file = failure.File();
  if (file.empty()) return std::nullopt;
  // The first line that names the file; cels stand in merge-file order.
  std::size_t index = 0;
  for (const auto& strip : strips_) {
    for (const auto& cel : strip->StripImages()) {
      if (cel->FileName() == file) return cel_lines_[index];
      ++index;
    }
  }
  // An output's directory comes from the $OUTPUTDIR line; the dependency
  // file's name from the command line.
  if (output_dir_line_ > 0 && file != merge_file_ &&
      file != options_.dependency_file &&
      file.compare(0, output_dir_.size(), output_dir_) == 0) {
    return output_dir_line_;
  }
  return std::nullopt;
}
