#ifndef PLENKART_DRIVER_RUN_H_
#define PLENKART_DRIVER_RUN_H_

#include <ostream>
#include <string>
#include <vector>

#include "driver/exit_status.h"

/// One run of the tool on its arguments (the program name left out),
/// printing the banner, progress and failure lines to `out`.
ExitStatus Run(const std::vector<std::string>& arguments, std::ostream& out);

#endif  // PLENKART_DRIVER_RUN_H_
