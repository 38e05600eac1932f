/*
 * Turns one merge-file line into a directive in two steps: the line is cut into views of token and
 * value, then the token is matched without regard to case and the value copied out. Lines without
 * a leading "$" yield nothing, while malformed "$" lines throw with their line number.
 */
#include "merge/directive.h"

#include "merge/ansi_text.h"
#include "platform/failure.h"

namespace {

// A "$" line split at its first "=", token and value trimmed. None for a
// line that is no directive; `equals` is false for a "$" line without "=".
struct Parts {
  bool equals;
  std::string_view token;
  std::string_view value;
};
std::optional<Parts> Split(std::string_view line) {
  // Only the very first byte counts: a blank before the "$" makes the line no directive.
  if (line.empty() || line.front() != '$') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Parts{false, {}, {}};
  return Parts{true, Trim(line.substr(0, equals)),
               Trim(line.substr(equals + 1))};
}

}  // namespace

std::optional<Directive> ParseDirective(std::string_view line,
                                        int line_number) {
  const std::optional<Parts> parts = Split(line);
  if (!parts) return std::nullopt;
  auto at_line = [line_number] {
    return ". Line " + std::to_string(line_number);
  };
  if (!parts->equals) {
    throw Failure("Invalid Line Does not Contain an \"=\"" + at_line(), "",
                  "a line that begins with \"$\" needs \"=\" between its "
                  "token and its value");
  }
  // The value is left in its own case, since paths and strip names come through it.
  const std::string token = UpperCase(parts->token);
  const std::string value(parts->value);
  if (token == "$OUTPUTDIR") {
    return Directive{Directive::Token::kOutputDir, value};
  }
  if (token == "$STRIP") return Directive{Directive::Token::kStrip, value};
  if (token == "$CEL") return Directive{Directive::Token::kCel, value};
  throw Failure("Unknown Token \"" + token + "\"" + at_line(), "",
                "unknown token \"" + token +
                    "\": the tokens are $OUTPUTDIR, $STRIP and $CEL");
}
