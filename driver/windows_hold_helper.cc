// Holds a file open as another program would (an editor, an indexer, a virus
// scanner), for the Wine table: opens FILE for reading with the share mode
// given, prints "held" and keeps it open until its standard input ends.
//
// Usage: windows_hold_helper FILE read|all
//   read: others may read the file, not change, rename or delete it
//   all:  others may read, write and delete it (FILE_SHARE_DELETE)
// Exits 2 when the file cannot be opened.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring mode = argv[2];
  const DWORD share =
      mode == L"all" ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                     : FILE_SHARE_READ;
  const HANDLE h = CreateFileW(argv[1], GENERIC_READ, share, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %lu\n", GetLastError());
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(h);
  return 0;
}
