#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/wide_name_win32.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  const HANDLE h =
      CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowLastError(path_);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  LARGE_INTEGER size;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
}

InputFile::~InputFile() { CloseHandle(Handle(handle_)); }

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

// Windows has no positioned vectored read for ordinary files: the rows come
// in one positioned read per batch into a scratch buffer and are copied to
// their places from there.
void InputFile::ReadRowsAt(std::uint64_t offset, std::size_t row_bytes,
                           std::size_t rows, std::uint8_t* first,
                           std::ptrdiff_t stride) {
  constexpr std::size_t kScratch = std::size_t{1} << 20;
  const std::size_t batch = std::max<std::size_t>(1, kScratch / row_bytes);
  std::vector<std::uint8_t> scratch(std::min(batch, rows) * row_bytes);
  for (std::size_t row = 0; row < rows;) {
    const std::size_t count = std::min(batch, rows - row);
    const std::size_t want = count * row_bytes;
    std::size_t done = 0;
    while (done < want) {
      OVERLAPPED at = {};
      const std::uint64_t from = offset + done;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD got = 0;
      if (!ReadFile(Handle(handle_), scratch.data() + done,
                    static_cast<DWORD>(want - done), &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
          throw Failure(kReadBeyondEndOfFile);
        ThrowLastError(path_);
      }
      if (got == 0) throw Failure(kReadBeyondEndOfFile);
      done += got;
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::copy_n(scratch.data() + i * row_bytes, row_bytes,
                  first + static_cast<std::ptrdiff_t>(row + i) * stride);
    }
    offset += want;
    row += count;
  }
}

// Handles have no per-process limit worth the name.
std::size_t OpenFilesAllowed() { return SIZE_MAX; }
