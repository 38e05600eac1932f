#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/file_id_of_handle_win32.h"
#include "platform/input_file.h"
#include "platform/wide_name_win32.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Shared for reading, writing and deleting, as other Windows tools read
// files: a cel or merge file open in an editor is still read.
InputFile::InputFile(const std::string& path, bool* no_room) : path_(path) {
  // A device name (COM1, CON, NUL, LPT1) is never opened: a serial port or
  // the keyboard would hold the run, and a port that is not there would fail
  // as a missing file. It reads as empty, as a device does elsewhere; pipes
  // are read as ever, a named one (\\.\pipe\...) too.
  const std::wstring wide = DecodedName(path);
  if (IsDeviceName(wide) && !IsPipeName(wide)) {
    device_ = true;
    return;
  }
  const HANDLE h =
      CreateFileW(WideName(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (no_room != nullptr && GetLastError() == ERROR_TOO_MANY_OPEN_FILES) {
      *no_room = true;
      return;
    }
    ThrowLastError(path_);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  // What the file is, its size and identity, all from the one handle: each
  // question is a call into the system (under Wine, to its server).
  const DWORD type = GetFileType(h);
  // A character device reached by another name reads as empty too.
  if (type == FILE_TYPE_CHAR) device_ = true;
  LARGE_INTEGER size;
  if (type == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    // The index alone: its volume is asked for only where an output's
    // index matches it.
    if (const std::optional<std::uint64_t> index = IndexOfHandle(h)) {
      identity_ = FileId{kVolumeNotAsked, *index};
    } else {
      identity_ = FileIdOfHandle(h).value_or(FileId{});
    }
  }
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(Handle(handle_));
}

std::size_t InputFile::ReadUpTo(void* data, std::size_t size) {
  if (device_) return 0;
  if (moved_) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(position_);
    if (!SetFilePointerEx(Handle(handle_), at, nullptr, FILE_BEGIN)) {
      ThrowLastError(path_);
    }
    moved_ = false;
  }
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), out + done, want, &got, nullptr)) {
      // A pipe's end: its server closed it, or disconnected this end once
      // its data was read.
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
        break;
      }
      ThrowLastError(path_);
    }
    if (got == 0) break;
    done += got;
  }
  position_ += done;
  return done;
}

namespace {

// Reads exactly `size` bytes from `offset` on. The handle is positioned
// first and then read plainly: a read given an OVERLAPPED position also
// queues a completion for the handle, which under Wine is one more round
// trip to its server for every read.
void ReadAt(HANDLE h, std::uint64_t offset, std::uint8_t* to, std::size_t size,
            const std::string& path) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ThrowLastError(path);
  for (std::size_t done = 0; done < size;) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, to + done, want, &got, nullptr)) ThrowLastError(path);
    if (got == 0) ThrowShortFile(path);
    done += got;
  }
}

// Rows this long are read straight into place, one read each; shorter ones
// come in batches through the scratch buffer, since each read costs a call
// into the system.
constexpr std::size_t kDirectRow = std::size_t{64} << 10;
constexpr std::size_t kScratch = std::size_t{1} << 20;

// One scratch buffer for the process: only the main line reads rows, and
// taking fresh memory for every cel of every band cost more than the copy.
std::uint8_t* Scratch() {
  static const std::unique_ptr<std::uint8_t[]> scratch =
      std::make_unique_for_overwrite<std::uint8_t[]>(kScratch);
  return scratch.get();
}

}  // namespace

std::size_t InputFile::ReadUpToAt(std::uint64_t offset, void* data,
                                  std::size_t size) {
  if (device_) return 0;
  const HANDLE h = Handle(handle_);
  moved_ = true;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ThrowLastError(path_);
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, out + done, want, &got, nullptr)) ThrowLastError(path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Windows has no positioned vectored read for ordinary files: rows standing
// together in place come in one read, long rows in one read each, and short
// rows in batches through a scratch buffer, copied to their places from
// there.
void InputFile::ReadRowsAt(std::uint64_t offset, std::size_t row_bytes,
                           std::size_t rows, std::uint8_t* first,
                           std::ptrdiff_t stride) {
  const HANDLE h = Handle(handle_);
  moved_ = true;
  if (stride == static_cast<std::ptrdiff_t>(row_bytes)) {
    ReadAt(h, offset, first, rows * row_bytes, path_);
    return;
  }
  if (row_bytes >= kDirectRow) {
    for (std::size_t row = 0; row < rows; ++row) {
      ReadAt(h, offset + row * row_bytes,
             first + static_cast<std::ptrdiff_t>(row) * stride, row_bytes,
             path_);
    }
    return;
  }
  const std::size_t batch = kScratch / row_bytes;
  std::uint8_t* scratch = Scratch();
  for (std::size_t row = 0; row < rows;) {
    const std::size_t count = std::min(batch, rows - row);
    ReadAt(h, offset, scratch, count * row_bytes, path_);
    for (std::size_t i = 0; i < count; ++i) {
      std::copy_n(scratch + i * row_bytes, row_bytes,
                  first + static_cast<std::ptrdiff_t>(row + i) * stride);
    }
    offset += count * row_bytes;
    row += count;
  }
}

// Handles have no per-process limit worth the name.
std::size_t OpenFilesAllowed() { return SIZE_MAX; }

// Handles have no limit to count against.
std::size_t OpenFilesInUse() { return 0; }

// Every open costs a trip through the file system's name lookup and, under
// Wine, three round trips to its server; a handle kept costs a few hundred
// bytes.
std::size_t FilesKeptOpenFromLoad() { return 4096; }
