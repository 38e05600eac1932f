#ifndef PLENKART_MERGE_ANSI_TEXT_H_
#define PLENKART_MERGE_ANSI_TEXT_H_

#include <string>
#include <string_view>

/// Removes every byte of value 0x20 or less from both ends.
std::string_view Trim(std::string_view text);

/// Maps a-z to A-Z and leaves every other byte as it is.
std::string UpperCase(std::string_view text);

#endif  // PLENKART_MERGE_ANSI_TEXT_H_
