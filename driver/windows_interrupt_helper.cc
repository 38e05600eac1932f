// Ends a run of the Windows build half way through its save, for the Wine
// table: starts plenkart.exe in a new process group, waits until its image's
// temporary holds a few MiB, then either sends it CTRL_BREAK_EVENT ("break")
// or ends it at once with TerminateProcess ("terminate"), and prints how it
// ended.
//
// Usage: windows_interrupt_helper MODE PLENKART_EXE MERGE_FILE OUTPUT_DIR
// Prints "ended 0x<exit code>" and exits 0; "undelivered <error>" (exit 4)
// when the system will not deliver the event; exit 3 when the run ended
// before it was caught.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kPrefix[] = L".plenkart-";

// The largest file in `dir` whose name starts with ".plenkart-".
unsigned long long LargestTemporary(const std::wstring& dir) {
  unsigned long long largest = 0;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (std::wcsncmp(found.cFileName, kPrefix, std::wcslen(kPrefix)) == 0) {
      const unsigned long long size =
          (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) |
          found.nFileSizeLow;
      if (size > largest) largest = size;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return largest;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const std::wstring mode = argv[1];
  std::wstring command =
      L"\"" + std::wstring(argv[2]) + L"\" \"" + argv[3] + L"\"";
  // The helper itself stays when the break reaches its console group.
  SetConsoleCtrlHandler(nullptr, TRUE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("cannot start %lu\n", GetLastError());
    return 2;
  }
  constexpr unsigned long long kUnderWay = 4ull << 20;
  while (LargestTemporary(argv[4]) < kUnderWay) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
      std::printf("ended before it was caught\n");
      return 3;
    }
  }
  int status = 0;
  if (mode == L"break") {
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
      std::printf("undelivered %lu\n", GetLastError());
      TerminateProcess(process.hProcess, 1);
      status = 4;
    }
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (status == 0) std::printf("ended 0x%lx\n", code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}
