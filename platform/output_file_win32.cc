#include <windows.h>

#include <algorithm>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/full_disk_seam.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/path.h"
#include "platform/wide_name_win32.h"

namespace {

bool delete_pending_allowed = true;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A file marked for deletion goes when its last handle closes, a process
// that ends any way at all included; cleared, it stays.
bool MarkForDeletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info,
                                    sizeof info) != 0;
}

}  // namespace

void AllowUnnamedTemporaries(bool allowed) { delete_pending_allowed = allowed; }

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  const DWORD attributes = GetFileAttributesW(WideName(path_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    ThrowFileError(ERROR_ACCESS_DENIED, path_);
  }
  static unsigned counter = 0;
  const DeferInterrupts deferred;
  for (;;) {
    temp_path_ = DirectoryPrefix(path_) + ".plenkart-" +
                 std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(counter++) + ".tmp";
    // Deletable while open, so that an interrupt can remove it.
    const HANDLE h = CreateFileW(
        WideName(temp_path_).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      RegisterTemporary(temp_path_);
      // Where the file system takes the mark, a killed process leaves
      // nothing; elsewhere the temporary is removed as before.
      vanishes_ = delete_pending_allowed && MarkForDeletion(h, true);
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      temp_path_.clear();
      ThrowLastError(path_);
    }
  }
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(Handle(handle_));
  if (temp_path_.empty()) return;
  const DeferInterrupts deferred;
  DeleteFileW(WideName(temp_path_).c_str());
  ForgetTemporary(temp_path_);
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t chunk =
        std::min<std::size_t>(WritableNow(size), std::size_t{1} << 30);
    if (chunk == 0) ThrowFileError(ERROR_DISK_FULL, path_);
    DWORD written = 0;
    if (!WriteFile(Handle(handle_), in, static_cast<DWORD>(chunk), &written,
                   nullptr)) {
      ThrowLastError(path_);
    }
    // A write the system completes with fewer bytes means a full disk.
    if (written < chunk) ThrowFileError(ERROR_DISK_FULL, path_);
    CountWritten(written);
    in += written;
    size -= written;
  }
}

// The temporary has had its name from the start; here it loses its mark.
void OutputFile::Name() {
  const HANDLE h = Handle(handle_);
  if (vanishes_) {
    if (!MarkForDeletion(h, false)) ThrowLastError(path_);
    vanishes_ = false;
  }
  handle_ = -1;
  if (!CloseHandle(h)) ThrowLastError(path_);
}

void OutputFile::PutInPlace() {
  if (!MoveFileExW(WideName(temp_path_).c_str(), WideName(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError(path_);
  }
  ForgetTemporary(temp_path_);
  temp_path_.clear();
}

// A replaced file is not held: Windows frees it as the rename returns.
void OutputFile::LetGoOfEarlier() {}
