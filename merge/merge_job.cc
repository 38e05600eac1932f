#include "merge/merge_job.h"

#include <algorithm>

#include "merge/directive.h"
#include "merge/include_file.h"
#include "merge/load_read_ahead.h"
#include "merge/merge_file_text.h"
#include "merge/merged_image_writer.h"
#include "merge/output_names.h"
#include "platform/failure.h"
#include "platform/input_file.h"
#include "platform/path.h"
#include "platform/text_lines.h"

TMerge::TMerge()
    : output_dir_(WithTrailingSeparator(CurrentDirectory())),
      cel_files_(std::make_unique<InputFileCache>(
          std::max(kOpenCelFiles, FilesKeptOpenFromLoad()),
          FilesKeptOpenFromLoad())) {}

void TMerge::LoadMergeFile(const std::string& file_name) {
  base_name_ = BaseNameOf(file_name);
  const std::string text = MergeFileText(InputFile(file_name).ReadToEnd());
  const std::vector<std::string_view> lines = SplitTextLines(text);
  LoadReadAhead ahead(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ProcessLine(lines[i], static_cast<int>(i) + 1);
    ahead.Passed(i);
  }
}

void TMerge::ProcessLine(std::string_view line, int line_number) {
  const std::optional<Directive> directive = ParseDirective(line, line_number);
  if (!directive) return;
  auto fail = [line_number](const char* what) {
    throw Failure(what + ("  Line " + std::to_string(line_number)));
  };
  switch (directive->token) {
    case Directive::Token::kOutputDir:
      if (directive->value.empty()) {
        fail("$OUTPUTDIR token without a directory !");
      }
      output_dir_ = WithTrailingSeparator(directive->value);
      break;
    case Directive::Token::kStrip:
      strips_.push_back(std::make_unique<TStrip>(directive->value));
      break;
    case Directive::Token::kCel:
      if (strips_.empty()) {
        fail("$CEL token before $STRIP token !");
      }
      if (directive->value.empty()) {
        fail("$CEL token without a file name !");
      }
      strips_.back()->AddTGA(TTGALoader::CreateFromFile(
          directive->value, kept_pixels_, *cel_files_));
      break;
  }
}

void TMerge::DoMerge() {
  Layout layout = LayOut(strips_);
  if (layout.width > kMaxMergedSide || layout.height > kMaxMergedSide) {
    throw Failure("Merged Image too large (" + std::to_string(layout.width) +
                  " x " + std::to_string(layout.height) +
                  "), the limit is 65535 x 65535 !");
  }
  auto include_file =
      std::make_unique<IncludeFile>(output_dir_ + base_name_ + ".INC");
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
  include_file_ = std::move(include_file);
  merged_header_ = TopFirstHeader(static_cast<std::uint16_t>(layout.width),
                                  static_cast<std::uint16_t>(layout.height));
  layout_ = std::move(layout);
}

void TMerge::SaveMerge() {
  if (!merged_header_) {
    throw Failure("[Internal] Merged Image not Complete !");
  }
  OutputFile image(output_dir_ + base_name_ + ".TGA");
  WriteMergedImage(image, *merged_header_, layout_, *cel_files_);
  cel_files_.reset();
  // The image first: should the process die between the two renames, the
  // include file, the one a build compiles, is still the earlier one and
  // older than its inputs, so the next build makes both again.
  OutputFile::CommitTogether({&image, &include_file_->File()});
  include_file_.reset();
}
