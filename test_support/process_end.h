#ifndef PLENKART_TEST_SUPPORT_PROCESS_END_H_
#define PLENKART_TEST_SUPPORT_PROCESS_END_H_

/// Ends the process as a kill does: no handler runs, nothing is cleaned up.
[[noreturn]] void EndThisProcessAtOnce();

/// The host's error code of a failed I/O operation, for a step made to fail.
int IoErrorForTests();

#endif  // PLENKART_TEST_SUPPORT_PROCESS_END_H_
