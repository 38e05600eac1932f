#ifndef PLENKART_MERGE_CONSTANT_STEMS_H_
#define PLENKART_MERGE_CONSTANT_STEMS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// The characters of an identifier Free Pascal keeps; a longer one can be
/// declared but never used.
inline constexpr std::size_t kPascalIdentifierLength = 127;

/// The longest of the four constants of `stem`: `stem` + "_HEIGHT".
inline std::string LongestConstant(std::string_view stem) {
  return std::string(stem) + "_HEIGHT";
}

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
