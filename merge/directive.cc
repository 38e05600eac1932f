#include "merge/directive.h"

#include "merge/ansi_text.h"
#include "platform/failure.h"

std::optional<Directive> ParseDirective(std::string_view line,
                                        int line_number) {
  if (line.empty() || line.front() != '$') return std::nullopt;
  auto at_line = [line_number] {
    return ". Line " + std::to_string(line_number);
  };
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    throw Failure("Invalid Line Does not Contain an \"=\"" + at_line());
  }
  const std::string token = UpperCase(Trim(line.substr(0, equals)));
  const std::string value(Trim(line.substr(equals + 1)));
  if (token == "$OUTPUTDIR") {
    return Directive{Directive::Token::kOutputDir, value};
  }
  if (token == "$STRIP") return Directive{Directive::Token::kStrip, value};
  if (token == "$CEL") return Directive{Directive::Token::kCel, value};
  throw Failure("Unknown Token \"" + token + "\"" + at_line());
}
