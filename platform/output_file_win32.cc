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

// A name in `directory` that no file of this process has had.
std::string FreshName(const std::string& directory, const char* suffix) {
  static unsigned counter = 0;
  return directory + ".plenkart-" + std::to_string(GetCurrentProcessId()) +
         "-" + std::to_string(counter++) + suffix;
}

}  // namespace

void AllowUnnamedTemporaries(bool allowed) { delete_pending_allowed = allowed; }

void AllowExchangedNames(bool) {}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  const DWORD attributes = GetFileAttributesW(WideName(path_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    ThrowFileError(ERROR_ACCESS_DENIED, path_);
  }
  const DeferInterrupts deferred;
  for (;;) {
    temp_path_ = FreshName(DirectoryPrefix(path_), ".tmp");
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

// Without a commit, a target moved aside comes back.
OutputFile::~OutputFile() {
  const DeferInterrupts deferred;
  if (handle_ != -1) CloseHandle(Handle(handle_));
  if (earlier_ != -1) {
    MarkForDeletion(Handle(earlier_), false);
    CloseHandle(Handle(earlier_));
    MoveFileExW(WideName(aside_path_).c_str(), WideName(path_).c_str(), 0);
  }
  if (temp_path_.empty()) return;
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

// The earlier target is moved aside, not replaced: a target that another
// program holds without letting it be deleted fails here, before anything has
// changed, and one held with FILE_SHARE_DELETE moves all the same. The moved
// file is marked for deletion at once, so that a process ended now leaves no
// file of its own behind, only the target to be made again.
void OutputFile::Name() {
  const std::wstring target = WideName(path_);
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  const std::string aside = FreshName(DirectoryPrefix(path_), ".old");
  if (!MoveFileExW(target.c_str(), WideName(aside).c_str(), 0)) {
    ThrowLastError(path_);
  }
  aside_path_ = aside;
  const HANDLE h = CreateFileW(
      WideName(aside_path_).c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    MoveFileExW(WideName(aside_path_).c_str(), target.c_str(), 0);
    ThrowFileError(static_cast<int>(error), path_);
  }
  earlier_ = reinterpret_cast<std::intptr_t>(h);
  MarkForDeletion(h, true);
}

void OutputFile::CheckReplaceable() const {}

// The temporary has had its name from the start; it loses its mark just
// before it takes the target's name, which is free by now.
void OutputFile::PutInPlace() {
  if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
  const HANDLE h = Handle(handle_);
  if (vanishes_) {
    if (!MarkForDeletion(h, false)) ThrowLastError(path_);
    vanishes_ = false;
  }
  handle_ = -1;
  if (!CloseHandle(h)) ThrowLastError(path_);
  if (!MoveFileExW(WideName(temp_path_).c_str(), WideName(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError(path_);
  }
  placed_ = true;
}

// Placed, but the commit did not end: another file of it failed.
void OutputFile::TakeBack() {
  if (!placed_) return;
  MoveFileExW(WideName(path_).c_str(), WideName(temp_path_).c_str(), 0);
  placed_ = false;
}

// Every file is in place: the earlier ones, marked for deletion, go as their
// last handle closes.
void OutputFile::Finish() {
  if (earlier_ != -1) CloseHandle(Handle(earlier_));
  earlier_ = -1;
  aside_path_.clear();
  if (!temp_path_.empty()) ForgetTemporary(temp_path_);
  temp_path_.clear();
}

void OutputFile::LetGoOfEarlier() {}

void OutputFile::WriteThrough() {}
