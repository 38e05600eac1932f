#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "platform/file_id_of_handle_win32.h"
#include "platform/file_identity.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

// The file's ID and its volume's serial number in one question of the file,
// where the file system answers it (NTFS, ReFS with its 128-bit IDs); the
// older question also asks the volume for its serial number.
std::optional<FileId> FileIdOfHandle(void* handle) {
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    std::uint64_t words[2];
    static_assert(sizeof words == sizeof id.FileId.Identifier);
    std::memcpy(words, id.FileId.Identifier, sizeof words);
    return FileId{id.VolumeSerialNumber, words[0], words[1]};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{
      info.dwVolumeSerialNumber,
      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<std::uint64_t> IndexOfHandle(void* handle) {
  IO_STATUS_BLOCK status;
  FILE_INTERNAL_INFORMATION info;
  if (NtQueryInformationFile(handle, &status, &info, sizeof info,
                             FileInternalInformation) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
}

namespace {

struct Identified {
  FileId id;
  std::uint64_t index = 0;
};

// Opened for no access at all, which any file allows, and directories too.
std::optional<Identified> IdentityOfFile(const std::wstring& name) {
  const HANDLE h = CreateFileW(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileId> id = FileIdOfHandle(h);
  const std::optional<std::uint64_t> index = IndexOfHandle(h);
  CloseHandle(h);
  if (!id) return std::nullopt;
  return Identified{*id, index.value_or(kVolumeNotAsked)};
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
  const std::optional<Identified> file = IdentityOfFile(wide);
  if (!file) return std::nullopt;
  return file->id;
}

std::optional<FileIdentity> FileIdentity::Of(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide = WideName(path);
  // A device (NUL, COM1) is never opened to be looked at.
  if (IsDeviceName(wide)) return std::nullopt;
  if (const std::optional<Identified> file = IdentityOfFile(wide)) {
    return FileIdentity(file->id, std::string(), file->index);
  }
  const std::string directory = DirectoryPrefix(path);
  const std::wstring name =
      AsOpened(DecodedAsIn(path.substr(FileNameStart(path)), path), path);
  if (name.empty()) return std::nullopt;
  const std::optional<Identified> folder =
      IdentityOfFile(WideName(directory.empty() ? "." : directory));
  if (!folder) return std::nullopt;
  return FileIdentity(folder->id, AsCompared(name));
}

bool FileIdentity::Is(const FileId& read_as,
                      const std::string& read_name) const {
  if (!name_.empty()) return false;
  if (read_as.volume != kVolumeNotAsked) return id_ == read_as;
  if (read_as.file != index_) return false;
  // The same index: the volume is asked now, of the file the name reads
  // now. Where that is another file, which volume the input was on is not
  // known any more, and it is taken for this one.
  const std::optional<Identified> now = IdentityOfFile(WideName(read_name));
  if (!now || now->index != read_as.file) return true;
  return now->id == id_;
}
