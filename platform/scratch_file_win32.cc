/*
 * Keeps a scratch file's bytes behind one Windows handle, opened by the constructor and closed by
 * the destructor. Append and ReadAt share its single file pointer, so each sets it before its
 * loop; they may alternate but not overlap. size_ is where the next append lands.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_error.h"
#include "platform/scratch_file.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void Position(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    ThrowLastError(ScratchFolder());
  }
}

}  // namespace

// Marked for deletion when its last handle closes, a process that ends any
// way at all included.
std::intptr_t OpenScratchHandle() {
  std::vector<wchar_t> folder(MAX_PATH + 2);
  const DWORD n =
      GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  // For too small a buffer the result is the size needed, and no path is stored.
  if (n == 0 || n >= folder.size()) {
    return reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  }
  wchar_t name[MAX_PATH + 1];
  if (!GetTempFileNameW(folder.data(), L"plk", 0, name)) {
    return reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  }
  // GetTempFileNameW has already created the file to reserve its name, so CREATE_NEW would fail
  // here.
  return reinterpret_cast<std::intptr_t>(CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

// Names the place in failures; OpenScratchHandle gets the real folder from GetTempPathW.
std::string ScratchFolder() { return "%TEMP%"; }

ScratchFile::ScratchFile() : handle_(OpenScratchHandle()) {
  if (Handle(handle_) == INVALID_HANDLE_VALUE) ThrowLastError(ScratchFolder());
}

ScratchFile::~ScratchFile() { CloseHandle(Handle(handle_)); }

std::uint64_t ScratchFile::Append(const void* data, std::size_t size) {
  const std::uint64_t offset = size_;
  const HANDLE h = Handle(handle_);
  Position(h, size_);
  const auto* in = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    // WriteFile counts in 32 bits: uncapped, 4 GiB would be cast to 0. In pieces, 5 GiB takes at
    // least five calls.
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, in + done, want, &put, nullptr)) {
      ThrowLastError(ScratchFolder());
    }
    if (put == 0) ThrowFileError(ERROR_DISK_FULL, ScratchFolder());
    done += put;
    // Counted per piece, so after a throw the next append follows the bytes already written.
    size_ += put;
  }
  return offset;
}

void ScratchFile::ReadAt(std::uint64_t offset, void* data,
                         std::size_t size) const {
  const HANDLE h = Handle(handle_);
  Position(h, offset);
  auto* out = static_cast<unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, out + done, want, &got, nullptr)) {
      ThrowLastError(ScratchFolder());
    }
    // At the end of the file ReadFile succeeds with 0 bytes, which would otherwise loop forever.
    if (got == 0) ThrowShortFile(ScratchFolder());
    done += got;
  }
}
