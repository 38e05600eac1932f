#ifndef PLENKART_MERGE_CONSTANT_STEMS_H_
#define PLENKART_MERGE_CONSTANT_STEMS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "merge/rectangle.h"

/// The characters of an identifier Free Pascal keeps; a longer one can be
/// declared but never used.
inline constexpr std::size_t kPascalIdentifierLength = 127;

/// A quantity of a rectangle: the suffix its constant's name ends with,
/// the blanks after it that align the include file's "=" (each suffix and
/// its blanks ten characters with "= "), and the field it names.
struct RectangleQuantity {
  std::string_view suffix;
  std::string_view blanks;
  std::int64_t Rectangle::*value;
};
inline constexpr RectangleQuantity kRectangleQuantities[] = {
    {"_LEFT", "   ", &Rectangle::left},
    {"_TOP", "    ", &Rectangle::top},
    {"_WIDTH", "  ", &Rectangle::width},
    {"_HEIGHT", " ", &Rectangle::height},
};

/// The longest of the four constants of `stem`.
std::string LongestConstant(std::string_view stem);

/// Whether the constants of a strip named `name` (`NAME_LEFT` and so on,
/// upper-cased) are Pascal identifiers: letters, digits and "_" alone, not
/// starting with a digit.
bool GivesPascalIdentifiers(std::string_view name);

/// The stems of the include file's constants ("WALK", "WALK_CEL_0"), each
/// with the merge-file line that gave it, so that a stem given twice, which
/// would declare the same constants twice, is found.
class ConstantStems {
 public:
  /// Takes `stem` for `line`; the line that took it first, if one did.
  std::optional<int> Claim(std::string stem, int line);

 private:
  std::unordered_map<std::string, int> lines_;
};

#endif  // PLENKART_MERGE_CONSTANT_STEMS_H_
