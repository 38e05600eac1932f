/*
 * Reads a merge file's text into a MergeDescription without opening the cels it names.
 * DescribeMergeFile goes line by line: ParseDirective turns a line into a directive or nothing,
 * Take applies a directive to the description, and other lines are kept as comments. The first
 * Failure from either ends the reading and is stored, not thrown on, so the caller still gets what
 * the earlier lines gave.
 */
#include "merge/merge_description.h"

#include "merge/directive.h"
#include "merge/output_names.h"
#include "platform/path.h"
#include "platform/text_lines.h"

namespace {

[[noreturn]] void FailAtLine(const std::string& what, int line_number,
                             std::string reason) {
  throw Failure(what + "  Line " + std::to_string(line_number), "",
                std::move(reason));
}

// What `directive`, line `line`, does to `description`; fails where the
// rules refuse it.
void Take(const Directive& directive, int line, MergeDescription& description) {
  switch (directive.token) {
    case Directive::Token::kOutputDir:
      if (directive.value.empty()) {
        FailAtLine("$OUTPUTDIR token without a directory !", line,
                   "an $OUTPUTDIR line without a directory");
      }
      // The value is kept in two readings, one converted for use as a name and one as written. A
      // later $OUTPUTDIR line replaces both, and the line number with them.
      description.output_dir = WithTrailingSeparator(
          NameAsTheFileReads(directive.value, description.text_is_utf8));
      description.output_dir_written = WithTrailingSeparator(directive.value);
      description.output_dir_line = line;
      break;
    case Directive::Token::kStrip:
      description.strips.push_back({directive.value, line, {}});
      break;
    case Directive::Token::kCel:
      // Must come before strips.back() below, which is undefined on an empty vector.
      if (description.strips.empty()) {
        FailAtLine("$CEL token before $STRIP token !", line,
                   "a $CEL line before the first $STRIP line: a cel belongs "
                   "to the strip above it");
      }
      if (directive.value.empty()) {
        FailAtLine("$CEL token without a file name !", line,
                   "a $CEL line without a file name");
      }
      description.strips.back().cels.push_back(
          {NameAsTheFileReads(directive.value, description.text_is_utf8),
           line});
      break;
  }
}

}  // namespace

// The pointers lead into `strips`, so they hold only while the description lives and its strips
// and cels are not added to or moved.
std::vector<const MergeDescription::Cel*> MergeDescription::Cels() const {
  std::vector<const Cel*> cels;
  for (const Strip& strip : strips) {
    for (const Cel& cel : strip.cels) cels.push_back(&cel);
  }
  return cels;
}

MergeDescription DescribeMergeFile(std::string_view text) {
  MergeDescription description;
  // Settled from the whole text before the first line is taken, because Take converts names by it;
  // all names in a file are thus read the same way.
  description.text_is_utf8 = TextIsUtf8(text);
  const std::vector<std::string_view> lines = SplitTextLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    try {
      const std::optional<Directive> directive = ParseDirective(lines[i], line);
      if (directive) {
        Take(*directive, line, description);
      } else {
        // Stores a view of the line, not a copy of it.
        description.comments.push_back({lines[i], line});
      }
    } catch (const Failure& e) {
      // Strips and cels taken before this line stay in the description, and the lines after it are
      // not looked at.
      description.failure = e;
      description.failure_line = line;
      break;
    }
  }
  return description;
}
