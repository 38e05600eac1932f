#include "platform/wide_name_win32.h"

#include <windows.h>

#include <algorithm>

#include "platform/file_error.h"

namespace {

// Past this many characters a full name needs the \\?\ form; below MAX_PATH,
// since a directory name must leave room for a file name of 8.3.
constexpr std::size_t kLongName = MAX_PATH - 12;

std::wstring Widen(UINT code_page, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int n =
      MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), n);
  return wide;
}

// Text in the ANSI code pages is practically never valid UTF-8 once it holds
// a byte over 0x7F, so such bytes are taken as UTF-8.
std::wstring Decode(std::string_view name) {
  std::wstring wide;
  if (HasHighBytes(name)) wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, name);
  if (wide.empty()) wide = Widen(CP_ACP, 0, name);
  return wide;
}

std::string Narrow(UINT code_page, std::wstring_view name) {
  const int size = static_cast<int>(name.size());
  const int n = WideCharToMultiByte(code_page, 0, name.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(code_page, 0, name.data(), size, bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

}  // namespace

std::wstring FullName(const std::wstring& name) {
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return name;
  full.resize(written);
  return full;
}

namespace {

// Whether `full` begins with `prefix`, letters in any case.
bool StartsWithFolded(const std::wstring& full, std::wstring_view prefix) {
  return full.size() >= prefix.size() &&
         CompareStringOrdinal(full.data(), static_cast<int>(prefix.size()),
                              prefix.data(), static_cast<int>(prefix.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

// The \\.\ namespace names devices and pipes, and files too: a drive's
// (\\.\C:\...) or a share's (\\.\UNC\...), as the \\?\ form does.
bool IsDeviceName(const std::wstring& name) {
  const std::wstring full = FullName(name);
  if (!full.starts_with(L"\\\\.\\")) return false;
  const bool drive = full.size() >= 7 && full[5] == L':' &&
                     (full[6] == L'\\' || full[6] == L'/');
  return !drive && !StartsWithFolded(full, L"\\\\.\\UNC\\");
}

bool IsPipeName(const std::wstring& name) {
  return StartsWithFolded(FullName(name), L"\\\\.\\pipe\\");
}

std::wstring DecodedName(std::string_view name) { return Decode(name); }

std::optional<std::string> InCodePageWhereItHolds(std::wstring_view text) {
  std::string bytes = Narrow(CP_ACP, text);
  if (Widen(CP_ACP, 0, bytes) != text) return std::nullopt;
  return bytes;
}

std::wstring DecodedInCodePage(std::string_view bytes) {
  return Widen(CP_ACP, 0, bytes);
}

std::wstring DecodedAsIn(std::string_view piece, std::string_view whole) {
  if (!HasHighBytes(whole) || NamedInUtf8(whole)) return Decode(piece);
  return DecodedInCodePage(piece);
}

std::wstring WideName(const std::string& name) {
  if (name.find('\0') != std::string::npos) {
    ThrowFileError(ERROR_PATH_NOT_FOUND, name);
  }
  const std::wstring wide = Decode(name);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const std::wstring full = FullName(wide);
  if (full.size() < kLongName) return wide;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool HasHighBytes(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x7F;
  });
}

bool NamedInUtf8(std::string_view name) {
  return HasHighBytes(name) &&
         !Widen(CP_UTF8, MB_ERR_INVALID_CHARS, name).empty();
}

std::string InUtf8(std::string_view name) {
  return NamedInUtf8(name) || !HasHighBytes(name)
             ? std::string(name)
             : Narrow(CP_UTF8, Decode(name));
}

std::string Utf8Of(std::wstring_view text) { return Narrow(CP_UTF8, text); }

std::wstring WideOfUtf8(std::string_view text) {
  return Widen(CP_UTF8, 0, text);
}

std::string NarrowName(std::wstring_view name) {
  // The ANSI code page holds the name whole only if it reads back the same
  // way; a character it lacks, or maps to a look-alike, does not.
  std::string ansi = Narrow(CP_ACP, name);
  if (Decode(ansi) == name) return ansi;
  return Narrow(CP_UTF8, name);
}
