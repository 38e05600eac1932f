#include <windows.h>

#include <algorithm>

#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/path.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  const HANDLE h =
      CreateFileA(NativePath(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowLastError(path_);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  LARGE_INTEGER size;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
}

InputFile::~InputFile() { CloseHandle(Handle(handle_)); }

void InputFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) {
    ThrowLastError(path_);
  }
}

std::size_t InputFile::ReadUpTo(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), out + done, want, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's end
      ThrowLastError(path_);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}
