/*
 * Formats rectangles as Pascal constants and appends them to a text that the constructor begins
 * with "Const". Write hands that text to the output file and empties it, so everything has to be
 * added before; the commit is left to the caller.
 */
#include "merge/include_file.h"

#include "merge/ansi_text.h"

namespace {

constexpr char kIndent[] = "     ";
constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string RectangleConstants(std::string_view identifier,
                               const Rectangle& rectangle) {
  // Indent and suffixes hold no a-z, so upper-casing the name alone gives
  // the same line as upper-casing all three together.
  const std::string name = UpperCase(identifier);
  std::string text;
  auto line = [&](const char* suffix, std::int64_t value) {
    text += kIndent;
    text += name;
    text += suffix;
    text += std::to_string(value);
    text += ";";
    text += kLineEnd;
  };
  // The suffixes are padded to equal width so that the "=" signs line up.
  line("_LEFT   = ", rectangle.left);
  line("_TOP    = ", rectangle.top);
  line("_WIDTH  = ", rectangle.width);
  line("_HEIGHT = ", rectangle.height);
  return text;
}

IncludeFile::IncludeFile(const std::string& path)
    : file_(path), text_(std::string("Const") + kLineEnd) {}

void IncludeFile::Add(std::string_view identifier, const Rectangle& rectangle) {
  text_ += RectangleConstants(identifier, rectangle);
}

void IncludeFile::Write() {
  file_.Write(text_.data(), text_.size());
  // Assigning a new string, rather than clearing, lets the old buffer go.
  text_ = std::string();
}
