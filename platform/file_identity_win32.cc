#include <windows.h>

#include "platform/file_identity.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

namespace {

// Opened for no access at all, which any file allows, and directories too.
bool IdentityOfFile(const std::wstring& name, std::uint64_t* volume,
                    std::uint64_t* file) {
  const HANDLE h = CreateFileW(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  *volume = info.dwVolumeSerialNumber;
  *file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return known;
}

// NTFS and FAT compare names without case, as upper-casing them shows.
std::string AsCompared(const std::wstring& name) {
  std::wstring upper = name;
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(),
                static_cast<int>(name.size()), upper.data(),
                static_cast<int>(upper.size()), nullptr, nullptr, 0);
  return Utf8Of(upper);
}

// Windows drops a name's trailing dots and blanks as it opens it ("m.INC."
// opens m.INC), except where the user named it in the \\?\ form, which is
// taken as it is.
std::wstring AsOpened(std::wstring name, std::string_view path) {
  if (path.starts_with("\\\\?\\")) return name;
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
    name.pop_back();
  }
  return name;
}

}  // namespace

std::optional<FileId> ExistingFileId(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide = WideName(path.empty() ? "." : path);
  if (IsDeviceName(wide)) return std::nullopt;
  std::uint64_t volume = 0, file = 0;
  if (!IdentityOfFile(wide, &volume, &file)) return std::nullopt;
  return FileId{volume, file};
}

std::optional<FileIdentity> FileIdentity::Of(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide = WideName(path);
  // A device (NUL, COM1) is never opened to be looked at.
  if (IsDeviceName(wide)) return std::nullopt;
  std::uint64_t volume = 0, file = 0;
  if (IdentityOfFile(wide, &volume, &file)) {
    return FileIdentity(FileId{volume, file}, std::string());
  }
  const std::string directory = DirectoryPrefix(path);
  const std::wstring name =
      AsOpened(DecodedAsIn(path.substr(FileNameStart(path)), path), path);
  if (name.empty() ||
      !IdentityOfFile(WideName(directory.empty() ? "." : directory), &volume,
                      &file)) {
    return std::nullopt;
  }
  return FileIdentity(FileId{volume, file}, AsCompared(name));
}
