#include "merge/merge_job.h"

#include <algorithm>
#include <cstring>

#include "merge/directive.h"
#include "merge/include_file.h"
#include "merge/merged_pages.h"
#include "merge/output_names.h"
#include "platform/failure.h"
#include "platform/input_file.h"
#include "platform/path.h"
#include "platform/text_lines.h"

TMerge::TMerge() : output_dir_(WithTrailingSeparator(CurrentDirectory())) {}

void TMerge::LoadMergeFile(const std::string& file_name) {
  base_name_ = BaseNameOf(file_name);
  const std::string text = InputFile(file_name).ReadToEnd();
  int line_number = 0;
  for (std::string_view line : SplitTextLines(text)) {
    ProcessLine(line, ++line_number);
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
      strips_.back()->AddTGA(TTGALoader::CreateFromFile(directive->value));
      break;
  }
}

void TMerge::DoMerge() {
  // Strips stand one under another, each strip's cels side by side.
  std::vector<Rectangle> strip_areas;
  std::vector<Rectangle> cel_areas;
  std::int64_t widest = 0;
  std::int64_t total_height = 0;
  for (const auto& strip : strips_) {
    strip->CalculateArea();
    strip_areas.push_back(
        Rectangle{0, total_height, strip->Width(), strip->Height()});
    std::int64_t left = 0;
    for (const auto& cel : strip->StripImages()) {
      cel_areas.push_back(
          Rectangle{left, total_height, cel->Width(), cel->Height()});
      left += cel->Width();
    }
    total_height += strip->Height();
    widest = std::max(widest, strip->Width());
  }
  if (widest > kMaxMergedSide || total_height > kMaxMergedSide) {
    throw Failure("Merged Image too large (" + std::to_string(widest) + " x " +
                  std::to_string(total_height) +
                  "), the limit is 65535 x 65535 !");
  }

  merged_image_ = TTGALoader::CreateBlank(static_cast<int>(widest),
                                          static_cast<int>(total_height));
  PrepareMergedPages(*merged_image_, cel_areas);

  IncludeFile include_file(output_dir_ + base_name_ + ".INC");
  auto cel_area = cel_areas.cbegin();
  for (std::size_t s = 0; s < strips_.size(); ++s) {
    const TStrip& strip = *strips_[s];
    include_file.Add(strip.Name(), strip_areas[s]);
    int cel_number = 0;
    for (const auto& cel : strip.StripImages()) {
      include_file.Add(strip.Name() + "_CEL_" + std::to_string(cel_number++),
                       *cel_area);
      MergeImage(cel_area->left, cel_area->top, *merged_image_, *cel);
      ++cel_area;
    }
  }
  include_file.Close();
}

void TMerge::MergeImage(std::int64_t x, std::int64_t y, TTGALoader& target,
                        const TTGALoader& source) {
  const std::size_t source_row = std::size_t{3} * source.Width();
  const std::size_t target_row = std::size_t{3} * target.Width();
  if (source_row == 0 || source.Height() == 0) return;
  const std::uint8_t* from = source.Pixels();
  std::uint8_t* to = target.Pixels() +
                     static_cast<std::size_t>(y) * target_row +
                     static_cast<std::size_t>(x) * 3;
  for (int row = 0; row < source.Height(); ++row) {
    std::memcpy(to, from, source_row);
    from += source_row;
    to += target_row;
  }
}

void TMerge::SaveMerge() const {
  if (!merged_image_) throw Failure("[Internal] Merged Image not Complete !");
  merged_image_->SaveToFile(output_dir_ + base_name_ + ".TGA");
}
