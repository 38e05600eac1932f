#ifndef PLENKART_MERGE_DIRECTIVE_H_
#define PLENKART_MERGE_DIRECTIVE_H_

#include <optional>
#include <string>
#include <string_view>

/// One "$TOKEN = value" line of a merge file.
struct Directive {
  enum class Token { kOutputDir, kStrip, kCel };
  Token token;
  std::string value;  // trimmed, otherwise as written
};

/// Parses merge-file line `line_number`. A line that does not begin with "$"
/// is no directive; a "$" line without "=" or with another token fails.
std::optional<Directive> ParseDirective(std::string_view line, int line_number);

#endif  // PLENKART_MERGE_DIRECTIVE_H_
