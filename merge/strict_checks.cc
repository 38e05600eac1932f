#include "merge/strict_checks.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "merge/ansi_text.h"
#include "merge/constant_stems.h"
#include "merge/layout.h"
#include "merge/pascal_arrays.h"
#include "platform/failure.h"

namespace {

[[noreturn]] void FailAtLine(const std::string& what, int line_number,
                             std::string reason) {
  throw Failure(what + "  Line " + std::to_string(line_number), "",
                std::move(reason));
}

// The first word of `line` when it is one of the tokens written without its
// "$" and followed by "=", as in "CEL = coin.tga": a comment by the rules.
std::optional<std::string> TokenWithoutDollar(std::string_view line) {
  const std::string_view rest = Trim(line);
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string word = UpperCase(Trim(rest.substr(0, equals)));
  if (word == "CEL" || word == "STRIP" || word == "OUTPUTDIR") return word;
  return std::nullopt;
}

// Characters that show as a blank, or as nothing, and are no ASCII blank:
// Unicode's spaces (class Zs) and line and paragraph separators, the soft
// hyphen, the Mongolian vowel separator, the zero-width characters and the
// byte-order mark.
constexpr char32_t kInvisible[] = {
    0x00A0, 0x00AD, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D,
    0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};

// The character at the start of `text` when it is one of those, in UTF-8,
// or the no-break space or soft hyphen byte of Windows-1252: its length in
// bytes and its code point. None otherwise.
std::optional<std::pair<std::size_t, char32_t>> InvisibleAt(
    std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  }
  bool decoded = length > 0 && text.size() >= length;
  for (std::size_t i = 1; decoded && i < length; ++i) {
    decoded = (byte(i) & 0xC0) == 0x80;
    code = code << 6 | (byte(i) & 0x3F);
  }
  if (!decoded) {
    if (lead != 0xA0 && lead != 0xAD) return std::nullopt;
    length = 1, code = lead;
  }
  if (std::find(std::begin(kInvisible), std::end(kInvisible), code) ==
      std::end(kInvisible)) {
    return std::nullopt;
  }
  return std::pair{length, code};
}

// The first such character of `line` when it is a "$" line behind them
// (and blanks): what "cat a.mrg b.mrg" makes of a file that begins with a
// byte-order mark, or an ideographic space typed before a token.
std::optional<char32_t> InvisibleBeforeToken(std::string_view line) {
  std::optional<char32_t> first;
  for (;;) {
    line = Trim(line);
    const auto invisible = InvisibleAt(line);
    if (!invisible) break;
    if (!first) first = invisible->second;
    line.remove_prefix(invisible->first);
  }
  if (line.empty() || line.front() != '$') return std::nullopt;
  return first;
}

// "U+3000".
std::string CodePointName(char32_t code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[code >> shift & 15];
  return name;
}

// A line the rules pass over that is likely a slip.
void CheckComment(std::string_view line, int number) {
  const std::string_view rest = Trim(line);
  if (!rest.empty() && rest.front() == '$' && rest.size() < line.size()) {
    FailAtLine("Blanks before the $ of a token !", number,
               "blanks before \"$\": without --strict the line is ignored");
  }
  if (const std::optional<char32_t> invisible = InvisibleBeforeToken(line)) {
    FailAtLine("Invisible characters before the $ of a token !", number,
               "a character that shows as a blank or as nothing (" +
                   CodePointName(*invisible) +
                   ") before \"$\": without --strict the line is a comment");
  }
  if (const std::optional<std::string> token = TokenWithoutDollar(line)) {
    FailAtLine(
        "Token " + *token + " without its $ !", number,
        "a line that does not begin with \"$\" is a comment: write $" + *token);
  }
}

// The constants `stem` gives, for `what` ("strip \"Walk\"", "this cel") at
// line `number`: short enough, and given by no earlier line.
void CheckStem(const std::string& stem, const std::string& what, int number,
               ConstantStems& stems) {
  const std::string longest = LongestConstant(stem);
  if (longest.size() > kPascalIdentifierLength) {
    FailAtLine("Constant " + longest + " is longer than " +
                   std::to_string(kPascalIdentifierLength) + " characters !",
               number,
               what + " gives the constant " + longest + " of " +
                   std::to_string(longest.size()) +
                   " characters, where Free Pascal keeps " +
                   std::to_string(kPascalIdentifierLength) +
                   ": use a shorter strip name");
  }
  if (const std::optional<int> first = stems.Claim(stem, number)) {
    FailAtLine("Constant " + stem + "_LEFT declared twice (first by line " +
                   std::to_string(*first) + ") !",
               number,
               what + " gives the constants " + stem +
                   "_LEFT, _TOP, _WIDTH and _HEIGHT, which line " +
                   std::to_string(*first) + " gave already");
  }
}

// A strip without cels is 0 x 0: its constants name nothing, and a merge
// file of such strips writes an empty image.
void CheckStripHasCels(const MergeDescription::Strip& strip, int& line) {
  if (!strip.cels.empty()) return;
  line = strip.line;
  FailAtLine("Strip \"" + strip.name + "\" without a $CEL token !", strip.line,
             "strip \"" + strip.name +
                 "\" has no $CEL line under it: it would be 0 x 0 pixels");
}

}  // namespace

void CheckStrictly(const MergeDescription& description,
                   std::string_view base_name, bool pascal_arrays, int& line) {
  ConstantStems stems;
  auto comment = description.comments.begin();
  // The comments before line `number`, in turn.
  const auto comments_before = [&](int number) {
    for (; comment != description.comments.end() && comment->line < number;
         ++comment) {
      line = comment->line;
      CheckComment(comment->text, comment->line);
    }
  };
  const MergeDescription::Strip* last = nullptr;
  for (const MergeDescription::Strip& strip : description.strips) {
    comments_before(strip.line);
    if (last != nullptr) CheckStripHasCels(*last, line);
    line = strip.line;
    if (!GivesPascalIdentifiers(strip.name)) {
      FailAtLine(
          "Strip name \"" + strip.name + "\" is not a Pascal identifier !",
          strip.line,
          "strip name \"" + strip.name + "\" gives the constant " +
              UpperCase(strip.name) +
              "_LEFT, which Pascal refuses: use letters, digits and "
              "\"_\", not a digit first");
    }
    CheckStem(UpperCase(strip.name), "strip \"" + strip.name + "\"", strip.line,
              stems);
    for (std::size_t c = 0; c < strip.cels.size(); ++c) {
      comments_before(strip.cels[c].line);
      line = strip.cels[c].line;
      CheckStem(UpperCase(CelStem(strip.name, c)), "this cel", line, stems);
    }
    last = &strip;
  }
  // The lines up to the end, or to the one the rules refuse.
  comments_before(description.failure ? description.failure_line
                                      : std::numeric_limits<int>::max());
  if (description.failure) return;  // the run fails there
  line = 0;
  if (last == nullptr) {
    throw Failure("Merge file without a $STRIP token !", "",
                  "no $STRIP line: the include file would declare nothing");
  }
  CheckStripHasCels(*last, line);
  line = 0;
  const std::string sheet = SheetSizeStem(base_name) + "_X";
  if (pascal_arrays && sheet.size() > kPascalIdentifierLength) {
    throw Failure("Constant " + sheet + " is longer than " +
                      std::to_string(kPascalIdentifierLength) + " characters !",
                  "",
                  "the merge file's name gives the constant " + sheet + " of " +
                      std::to_string(sheet.size()) +
                      " characters, where Free Pascal keeps " +
                      std::to_string(kPascalIdentifierLength) +
                      ": use a shorter name");
  }
}
