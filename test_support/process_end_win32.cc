#include <windows.h>

#include "test_support/process_end.h"

// The status a kill -9 under Wine gives, as TerminateProcess would be
// called by another program.
void EndThisProcessAtOnce() {
  for (;;) TerminateProcess(GetCurrentProcess(), 9);
}

int IoErrorForTests() { return ERROR_GEN_FAILURE; }
