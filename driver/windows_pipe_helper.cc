// Serves a file's bytes through a named pipe, as a program that makes a cel
// on the fly would, for the Wine table: creates \\.\pipe\NAME, prints
// "ready", writes FILE to the first client that connects, and closes its
// end once the client has read it all, which the client reads as the end.
// With "disconnect", it disconnects the client first, as Microsoft's own
// examples of a pipe server do: the client's next read fails with "the
// pipe is not connected" (233), all the data read by then.
//
// Usage: windows_pipe_helper NAME FILE [disconnect]
// Exits 2 when the pipe cannot be made or the file read.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool disconnect = argc == 4 && std::wstring(argv[3]) == L"disconnect";
  const HANDLE file =
      CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  std::vector<char> bytes(1 << 20);
  DWORD size = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &size,
           nullptr);
  CloseHandle(file);
  const std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[1];
  const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                                       1 << 16, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  if (!ConnectNamedPipe(pipe, nullptr) &&
      GetLastError() != ERROR_PIPE_CONNECTED) {
    return 2;
  }
  DWORD written = 0;
  WriteFile(pipe, bytes.data(), size, &written, nullptr);
  // Flushed first: disconnecting takes back what the client has not read.
  FlushFileBuffers(pipe);
  if (disconnect) DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  return 0;
}
