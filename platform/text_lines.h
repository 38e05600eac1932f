#ifndef PLENKART_PLATFORM_TEXT_LINES_H_
#define PLENKART_PLATFORM_TEXT_LINES_H_

#include <string_view>
#include <vector>

/// Splits a text file's bytes into lines. The text ends at its first 0x1A
/// byte. CR LF, a lone CR and a lone LF each end one line; a line end at the
/// very end adds no line, and an empty text is one empty line.
std::vector<std::string_view> SplitTextLines(std::string_view text);

#endif  // PLENKART_PLATFORM_TEXT_LINES_H_
