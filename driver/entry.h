#ifndef PLENKART_DRIVER_ENTRY_H_
#define PLENKART_DRIVER_ENTRY_H_

/// The whole process: sets it up, runs the tool on its command line and
/// gives the exit status.
int ProgramMain(int argc, char** argv);

#endif  // PLENKART_DRIVER_ENTRY_H_
