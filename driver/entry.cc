#include "driver/entry.h"

#include <exception>

#include "driver/exit_status.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/process.h"

int ProgramMain(int argc, char** argv) {
  PrepareProcess();
  std::ostream& out = ConsoleOutput();
  int status = kExitFailure;
  try {
    status = Run(CommandLineArguments(argc, argv), out, ConsoleErrors());
  } catch (const std::exception& e) {
    // Only the banner, the usage text, the failure line or setting up the
    // merge job can get here.
    WriteLine(out, std::string("Error - ") + e.what());
  }
  // The run went on as if every line had been printed, so both outputs are
  // whole; that a line was lost still fails it, as with any tool whose
  // output cannot be delivered.
  if (AllLinesDelivered(out)) return status;
  WriteDiagnostic(ConsoleErrors(),
                  "plenkart: standard output: " + WhyLinesWereLost());
  return kExitFailure;
}
