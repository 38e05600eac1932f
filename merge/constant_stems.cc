/*
 * Builds and checks the names of rectangle constants and finds stems claimed twice.
 */
#include "merge/constant_stems.h"

std::string LongestConstant(std::string_view stem) {
  std::string_view longest;
  for (const RectangleQuantity& quantity : kRectangleQuantities) {
    if (quantity.suffix.size() > longest.size()) longest = quantity.suffix;
  }
  return std::string(stem).append(longest);
}

bool GivesPascalIdentifiers(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // "walk2" passes and "2walk" does not; an empty name passes too.
    if (!letter && c != '_' && !(digit && i > 0)) return false;
  }
  return true;
}

std::optional<int> ConstantStems::Claim(std::string stem, int line) {
  // emplace leaves an existing entry as it is, so a third claim still gets the first line.
  const auto [at, added] = lines_.emplace(std::move(stem), line);
  if (added) return std::nullopt;
  return at->second;
}
