/*
 * Brings a merge file's bytes to the single-byte text that the line reader splits. MergeFileText
 * looks at the first bytes alone to choose a path: drop the mark, decode UTF-16 through
 * Utf16ToUtf8 and AppendUtf8, or hand the bytes back. Decoding never fails, since what cannot be
 * decoded is replaced.
 */
#include "merge/merge_file_text.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Takes `c` as it comes, without a test for surrogates; Utf16ToUtf8 replaces those first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(std::string_view units, bool big_endian) {
  // Needs two bytes from `i` on, which the loop conditions below see to. The casts keep a signed
  // char from spreading its sign over the upper bits.
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<std::uint8_t>(units[i]);
    const auto second = static_cast<std::uint8_t>(units[i + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(units.size());
  std::size_t i = 0;
  for (; i + 1 < units.size(); i += 2) {
    const char32_t unit = unit_at(i);
    // A pair needs the whole second unit, up to byte i + 3.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < units.size()) {
      const char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Together with the loop's own step this passes both units.
        i += 2;
        continue;
      }
    }
    // A high surrogate with no low one after it is replaced alone; the unit that follows is read
    // afresh.
    const bool surrogate = unit >= 0xD800 && unit < 0xE000;
    AppendUtf8(out, surrogate ? kReplacement : unit);
  }
  // After an odd number of bytes `i` stands on the last one.
  if (i < units.size()) AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace

std::string MergeFileText(std::string bytes) {
  // A view into `bytes`, which must stay unchanged while it is used.
  const std::string_view text = bytes;
  if (text.starts_with(kUtf8Mark)) return bytes.substr(kUtf8Mark.size());
  if (text.starts_with(kUtf16LeMark)) {
    return Utf16ToUtf8(text.substr(kUtf16LeMark.size()), false);
  }
  if (text.starts_with(kUtf16BeMark)) {
    return Utf16ToUtf8(text.substr(kUtf16BeMark.size()), true);
  }
  return bytes;
}
