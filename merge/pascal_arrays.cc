/*
 * Writes Pascal declarations of the sheet's size, each strip's cel count and, for strips with
 * cels, an array of their rectangles. The text begins with bare constants, so `out` must already
 * stand in a Const section. The base name is made into an identifier here, while strip names are
 * only uppercased.
 */
#include "merge/pascal_arrays.h"

#include "merge/ansi_text.h"

namespace {

constexpr char kIndent[] = "     ";
constexpr char kLineEnd[] = "\r\n";

bool IdentifierByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '_';
}

std::string Constant(std::string_view name, std::int64_t value) {
  return std::string(kIndent) + UpperCase(name) + " = " +
         std::to_string(value) + ";" + kLineEnd;
}

}  // namespace

// For example, "2-hero" becomes "_2_HERO_SHEET_SIZE", and an empty name gives "_SHEET_SIZE".
std::string SheetSizeStem(std::string_view base_name) {
  std::string stem = UpperCase(base_name);
  for (char& c : stem) {
    if (!IdentifierByte(c)) c = '_';
  }
  // An identifier starts with no digit.
  if (!stem.empty() && stem.front() >= '0' && stem.front() <= '9') {
    stem.insert(stem.begin(), '_');
  }
  return stem + "_SHEET_SIZE";
}

void WritePascalArrays(const Layout& layout, std::string_view base_name,
                       TextSink& out) {
  const std::string sheet = SheetSizeStem(base_name);
  out << Constant(sheet + "_X", layout.width)
      << Constant(sheet + "_Y", layout.height);
  for (const PlacedStrip& strip : layout.strips) {
    // A strip without cels still gets its count, 0.
    out << Constant(strip.strip->Name() + "_COUNT",
                    static_cast<std::int64_t>(strip.cels.size()));
  }
  // The guard declares the type once where several such texts meet in one unit. Const stands after
  // the ENDIF, so the arrays have their section whether or not the type was skipped.
  out << std::string("{$IFNDEF PLENKART_SHEET_RECT}") + kLineEnd +
             "{$DEFINE PLENKART_SHEET_RECT}" + kLineEnd + "Type" + kLineEnd +
             kIndent + "TSheetRect = record" + kLineEnd + kIndent +
             "  Left, Top, Width, Height: Integer;" + kLineEnd + kIndent +
             "end;" + kLineEnd + "{$ENDIF}" + kLineEnd + "Const" + kLineEnd;
  for (const PlacedStrip& strip : layout.strips) {
    if (strip.cels.empty()) continue;  // an array of none cannot be declared
    // Bounds are inclusive: three cels give array[0..2].
    out << kIndent + UpperCase(strip.strip->Name()) + "_CELS: array[0.." +
               std::to_string(strip.cels.size() - 1) + "] of TSheetRect = (" +
               kLineEnd;
    for (std::size_t c = 0; c < strip.cels.size(); ++c) {
      const Rectangle r = strip.cels[c].area;
      out << std::string(kIndent) + "  (Left: " + std::to_string(r.left) +
                 "; Top: " + std::to_string(r.top) +
                 "; Width: " + std::to_string(r.width) +
                 "; Height: " + std::to_string(r.height) + ")" +
                 (c + 1 < strip.cels.size() ? "," : ");") + kLineEnd;
    }
  }
}
