#ifndef PLENKART_PLATFORM_WIDE_NAME_WIN32_H_
#define PLENKART_PLATFORM_WIDE_NAME_WIN32_H_

#include <optional>
#include <string>
#include <string_view>

/// A name's bytes as the wide API takes them. Bytes that are valid UTF-8 and
/// hold one over 0x7F are read as UTF-8; any other name is read in the ANSI
/// code page, as the ANSI API would. A name whose full form reaches the old
/// limit of 260 characters gets that full form with the \\?\ prefix, which
/// lifts the limit on every version of Windows. A name holding a NUL byte
/// fails with "Invalid filename".
std::wstring WideName(const std::string& name);

/// `name` read as `WideName` reads it, as given (no \\?\ form).
std::wstring DecodedName(std::string_view name);

/// `text` in the ANSI code page, where that holds every character of it.
std::optional<std::string> InCodePageWhereItHolds(std::wstring_view text);

/// `bytes` read in the ANSI code page, whatever else they might be.
std::wstring DecodedInCodePage(std::string_view bytes);

/// `piece`, a part of `whole` split at a character's start, read as it
/// reads within `whole`: alone, a folder's code-page bytes may be valid UTF-8
/// (图片 in code page 936 is) where the whole name is not.
std::wstring DecodedAsIn(std::string_view piece, std::string_view whole);

/// `name` as the system completes it to a full name; `name` itself where it
/// cannot.
std::wstring FullName(const std::wstring& name);

/// Whether the system takes `name` as a device (NUL, CON, COM1, a pipe):
/// its full name is in the \\.\ form, and not a drive's or share's file.
bool IsDeviceName(const std::wstring& name);

/// Whether `name` is a named pipe's (\\.\pipe\...).
bool IsPipeName(const std::wstring& name);

/// Whether `name` holds a byte over 0x7F.
bool HasHighBytes(std::string_view name);

/// Whether `WideName` reads `name` as UTF-8 (rather than in the ANSI code
/// page).
bool NamedInUtf8(std::string_view name);

/// `name` in UTF-8, read as `WideName` reads it.
std::string InUtf8(std::string_view name);

/// Text between UTF-16 and UTF-8.
std::string Utf8Of(std::wstring_view text);
std::wstring WideOfUtf8(std::string_view text);

/// A name that Windows gives: in the ANSI code page where that holds it
/// whole, in UTF-8 otherwise, so that `WideName` gives it back.
std::string NarrowName(std::wstring_view name);

#endif  // PLENKART_PLATFORM_WIDE_NAME_WIN32_H_
