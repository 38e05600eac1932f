#ifndef PLENKART_PLATFORM_CONSOLE_H_
#define PLENKART_PLATFORM_CONSOLE_H_

#include <ostream>
#include <string_view>

/// Standard output, set up to pass bytes through unchanged.
std::ostream& ConsoleOutput();

/// Writes one console line ended by CR LF and flushes it, so that a build
/// script sees each phase as it starts.
void WriteLine(std::ostream& out, std::string_view line);

#endif  // PLENKART_PLATFORM_CONSOLE_H_
