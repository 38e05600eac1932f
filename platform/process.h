#ifndef PLENKART_PLATFORM_PROCESS_H_
#define PLENKART_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

/// Makes a write past the file-size limit or into a closed pipe fail with an
/// error instead of ending the process by a signal, an interrupt remove the
/// run's temporary files before it ends the process, and helper threads
/// cost little address space (one heap for all, small stacks).
void PrepareProcess();

/// The program's arguments, without the program name.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

#endif  // PLENKART_PLATFORM_PROCESS_H_
