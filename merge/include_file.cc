/*
 * Turns a laid-out sheet into the text of a Pascal constant section. RectangleConstants builds one
 * line per entry of kRectangleQuantities, and WriteIncludeFile sends those lines to the sink, a
 * strip's own before its cels', then hands over to WritePascalArrays when the sheet asks for
 * arrays.
 */
#include "merge/include_file.h"

#include "merge/ansi_text.h"
#include "merge/constant_stems.h"
#include "merge/pascal_arrays.h"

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
  for (const RectangleQuantity& quantity : kRectangleQuantities) {
    text.append(kIndent)
        .append(name)
        .append(quantity.suffix)
        .append(quantity.blanks)
        .append("= ")
        .append(std::to_string(rectangle.*quantity.value))
        .append(";")
        .append(kLineEnd);
  }
  return text;
}

void WriteIncludeFile(const SheetRecord& sheet, const std::string&,
                      TextSink& out) {
  out << "Const" << kLineEnd;
  for (const PlacedStrip& strip : sheet.layout.strips) {
    const std::string& name = strip.strip->Name();
    out << RectangleConstants(name, strip.area);
    int cel_number = 0;
    // Starts again at 0 in each strip and counts cels of width or height 0 too, so a number is the
    // cel's index in strip.cels.
    for (const PlacedCel& cel : strip.cels) {
      out << RectangleConstants(CelStem(name, cel_number++), cel.area);
    }
  }
  if (sheet.pascal_arrays)
    WritePascalArrays(sheet.layout, sheet.base_name, out);
}
