/*
 * Writes a sheet's rectangles as the text of a C header, piece by piece into the sink: macros
 * first, then the struct type, which has to stand before the arrays declared with it. Strip names
 * are upper-cased on the way but not checked while writing, so the identifier check must have
 * passed them beforehand.
 */
#include "merge/c_header.h"

#include "merge/ansi_text.h"
#include "merge/constant_stems.h"
#include "merge/pascal_arrays.h"
#include "platform/path.h"

namespace {

// `text` as a C string literal: every byte that is not plain printable
// ASCII in octal, and "?" escaped, so that no trigraph forms.
std::string CString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      out.append(1, '\\').append(1, c);
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Three octal digits each time, the most C reads in one escape, so that a digit following in
      // the name is not drawn in: byte 0xE9 before "1" gives \3511, read as \351 and "1".
      out.append(1, '\\')
          .append(1, static_cast<char>('0' + (byte >> 6)))
          .append(1, static_cast<char>('0' + ((byte >> 3) & 7)))
          .append(1, static_cast<char>('0' + (byte & 7)));
    }
  }
  return out + "\"";
}

std::string Macro(std::string_view name, std::int64_t value) {
  return "#define " + UpperCase(name) + " " + std::to_string(value) + "\n";
}

std::string RectangleMacros(std::string_view stem, const Rectangle& area) {
  std::string text;
  // "Walk" with left 8 gives "#define WALK_LEFT 8", then top, width and height in the table's
  // order.
  for (const RectangleQuantity& quantity : kRectangleQuantities) {
    text +=
        Macro(std::string(stem).append(quantity.suffix), area.*quantity.value);
  }
  return text;
}

// The guard's macro: the file's name upper-cased, every byte but letters,
// digits and "_" made "_".
std::string Guard(const std::string& file) {
  // The prefix also keeps the macro from starting with a digit: "1up-a.h" becomes
  // PLENKART_1UP_A_H_.
  std::string guard = "PLENKART_" + UpperCase(file.substr(FileNameStart(file)));
  for (char& c : guard) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return guard + "_";
}

// This guard does not depend on the file's name, so the first header included declares the type
// for the others. The fields stand in the order in which WriteCHeader writes its initialisers.
constexpr char kType[] =
    "#ifndef PLENKART_SHEET_RECT\n"
    "#define PLENKART_SHEET_RECT\n"
    "/* A rectangle of the sheet, and the file of the cel that stands in "
    "it. */\n"
    "typedef struct PlenkartSheetRect {\n"
    "  int left, top, width, height;\n"
    "  const char *file;\n"
    "} PlenkartSheetRect;\n"
    "#endif\n";

}  // namespace

std::optional<std::string> WhyNoCMacro(std::string_view name) {
  if (GivesPascalIdentifiers(name)) return std::nullopt;
  return "its macros (" + UpperCase(name) +
         "_LEFT and so on) would be no C identifiers: use letters, digits "
         "and \"_\", not a digit first";
}

void WriteCHeader(const SheetRecord& sheet, const std::string& file,
                  TextSink& out) {
  const Layout& layout = sheet.layout;
  const std::string guard = Guard(file);
  out << "/* Made by plenkart: the rectangles of every strip and "
         "cel of the sheet. */\n#ifndef " +
             guard + "\n#define " + guard + "\n";
  for (const PlacedStrip& strip : layout.strips) {
    const std::string& name = strip.strip->Name();
    out << RectangleMacros(name, strip.area);
    // Starts at 0 again in each strip, so the number in a cel's macros is also its index in the
    // strip's array.
    int number = 0;
    for (const PlacedCel& cel : strip.cels) {
      out << RectangleMacros(CelStem(name, number++), cel.area);
    }
  }
  const std::string size = SheetSizeStem(sheet.base_name);
  out << Macro(size + "_X", layout.width) << Macro(size + "_Y", layout.height);
  // A strip without cels still gets its count, 0, though it gets no array below.
  for (const PlacedStrip& strip : layout.strips) {
    out << Macro(strip.strip->Name() + "_COUNT",
                 static_cast<std::int64_t>(strip.cels.size()));
  }
  out << kType;
  for (const PlacedStrip& strip : layout.strips) {
    if (strip.cels.empty()) continue;  // C has no array of none
    out << "static const PlenkartSheetRect " + UpperCase(strip.strip->Name()) +
               "_CELS[" + std::to_string(strip.cels.size()) + "] = {\n";
    for (const PlacedCel& cel : strip.cels) {
      const Rectangle& r = cel.area;
      out << "  {" + std::to_string(r.left) + ", " + std::to_string(r.top) +
                 ", " + std::to_string(r.width) + ", " +
                 std::to_string(r.height) + ", " +
                 CString(cel.cel->FileName()) + "},\n";
    }
    out << "};\n";
  }
  out << "#endif\n";
}
