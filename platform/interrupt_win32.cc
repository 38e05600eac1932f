#include <windows.h>

#include "platform/interrupt.h"
#include "platform/temporaries.h"
#include "platform/wide_name_win32.h"

// The console runs its control handler on a thread of its own, so a lock,
// not a signal mask, keeps it from seeing the registry half changed.
namespace {

struct Lock {
  Lock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

CRITICAL_SECTION* Section() {
  static Lock lock;
  return &lock.section;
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
  ForEachTemporary([](const char* path) {
    try {
      DeleteFileW(WideName(path).c_str());
    } catch (...) {  // a name Windows refuses is not on the disk either
    }
  });
  // Ended as Windows ends a console program on Ctrl-C, so that a build sees
  // an interrupted run, not a success (Wine's default handler would end it
  // with 0). TerminateProcess, not ExitProcess: the main line may be inside
  // a console write that holds the C library's stream lock, which
  // ExitProcess's flushing of the streams would wait for.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  Section();  // made here, before the handler's thread can want it
  SetConsoleCtrlHandler(OnControl, TRUE);
}

DeferInterrupts::DeferInterrupts() { EnterCriticalSection(Section()); }

DeferInterrupts::~DeferInterrupts() { LeaveCriticalSection(Section()); }
