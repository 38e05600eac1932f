#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/read_ahead.h"
#include "platform/wide_name_win32.h"

// Windows has no advice call for a range: the bytes are read into a scratch
// buffer of the helper's own and dropped.
void WarmFileRange(const FileRange& range) {
  constexpr std::size_t kScratch = std::size_t{1} << 20;
  std::wstring name;
  try {
    name = WideName(range.path);
  } catch (...) {
    return;
  }
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    const std::uint64_t length = range.length;
    const auto scratch = std::make_unique_for_overwrite<char[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kScratch)));
    for (std::uint64_t done = 0; done < length;) {
      const auto want =
          static_cast<DWORD>(std::min<std::uint64_t>(length - done, kScratch));
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(range.offset + done);
      at.OffsetHigh = static_cast<DWORD>((range.offset + done) >> 32);
      DWORD got = 0;
      if (!ReadFile(h, scratch.get(), want, &got, &at) || got == 0) break;
      done += got;
    }
  }
  CloseHandle(h);
}

// Handles have no table to grow ahead.
void MakeRoomForFiles(std::size_t) {}

void LowerThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}
