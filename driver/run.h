#ifndef PLENKART_DRIVER_RUN_H_
#define PLENKART_DRIVER_RUN_H_

#include <ostream>
#include <string>
#include <vector>

#include "driver/exit_status.h"

/// One run of the tool on its arguments (the program name left out),
/// printing the banner, progress and failure lines to `out`, and a failure
/// once more to `diagnostics` as one line in the form compilers use
/// ("plenkart: FILE:LINE: ..."), for editors and build logs.
ExitStatus Run(const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& diagnostics);

#endif  // PLENKART_DRIVER_RUN_H_
