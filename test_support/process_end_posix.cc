/*
 * SIGKILL cannot be caught; the loop keeps the function from returning.
 */
#include <signal.h>

#include <cerrno>

#include "test_support/process_end.h"

void EndThisProcessAtOnce() {
  for (;;) raise(SIGKILL);
}

int IoErrorForTests() { return EIO; }
