#ifndef PLENKART_DRIVER_EXIT_STATUS_H_
#define PLENKART_DRIVER_EXIT_STATUS_H_

enum ExitStatus {
  kExitSuccess = 0,
  kExitFailure = 1,  // an "Error - " line was printed
  kExitUsage = 2,    // the argument count was wrong
};

#endif  // PLENKART_DRIVER_EXIT_STATUS_H_
