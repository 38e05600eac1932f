#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/interrupt.h"

// The console runs its control handler on a thread of its own, so a lock,
// not a signal mask, keeps it from seeing the list half changed.
namespace {

struct Lock {
  Lock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

CRITICAL_SECTION* Section() {
  static Lock lock;
  return &lock.section;
}

std::vector<std::string>& Temporaries() {
  static std::vector<std::string> paths;
  return paths;
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(Section());  // held until the process ends
  // Temporaries are opened with FILE_SHARE_DELETE: one still being written
  // goes when the process ends and closes it.
  for (const std::string& path : Temporaries()) DeleteFileA(path.c_str());
  return FALSE;  // on to the default handler, which ends the process
}

}  // namespace

void RemoveTemporariesOnInterrupt() { SetConsoleCtrlHandler(OnControl, TRUE); }

DeferInterrupts::DeferInterrupts() { EnterCriticalSection(Section()); }

DeferInterrupts::~DeferInterrupts() { LeaveCriticalSection(Section()); }

void RegisterTemporary(const std::string& path) {
  Temporaries().push_back(path);
}

void ForgetTemporary(const std::string& path) {
  auto& paths = Temporaries();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}
