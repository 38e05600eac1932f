#ifndef PLENKART_MERGE_MERGE_FILE_TEXT_H_
#define PLENKART_MERGE_MERGE_FILE_TEXT_H_

#include <string>

/// The bytes of a merge file as the text its lines are read from. A UTF-8
/// byte-order mark at the very start is dropped. A file that starts with a
/// UTF-16 mark, little- or big-endian, is decoded to UTF-8: CR, LF and 0x1A
/// stay the single bytes the line rules look for, and a unit that is no
/// character (a lone surrogate, a last odd byte) becomes U+FFFD. Any other
/// file is its bytes, unchanged.
std::string MergeFileText(std::string bytes);

#endif  // PLENKART_MERGE_MERGE_FILE_TEXT_H_
