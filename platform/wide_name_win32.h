#ifndef PLENKART_PLATFORM_WIDE_NAME_WIN32_H_
#define PLENKART_PLATFORM_WIDE_NAME_WIN32_H_

#include <string>
#include <string_view>

/// A name's bytes as the wide API takes them. Bytes that are valid UTF-8 and
/// hold one over 0x7F are read as UTF-8; any other name is read in the ANSI
/// code page, as the ANSI API would. A name whose full form reaches the old
/// limit of 260 characters gets that full form with the \\?\ prefix, which
/// lifts the limit on every version of Windows. A name holding a NUL byte
/// fails with "Invalid filename".
std::wstring WideName(const std::string& name);

/// A name that Windows gives: in the ANSI code page where that holds it
/// whole, in UTF-8 otherwise, so that `WideName` gives it back.
std::string NarrowName(std::wstring_view name);

#endif  // PLENKART_PLATFORM_WIDE_NAME_WIN32_H_
