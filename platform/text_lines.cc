/*
 * Cuts text into views of the caller's bytes, which must outlive the result.
 */
#include "platform/text_lines.h"

std::vector<std::string_view> SplitTextLines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      // For "a\n" start ends at 2, the text's size, so no extra line is added.
      if (start < text.size() || lines.empty()) {
        lines.push_back(text.substr(start));
      }
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
  }
}
