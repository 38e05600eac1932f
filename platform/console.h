#ifndef PLENKART_PLATFORM_CONSOLE_H_
#define PLENKART_PLATFORM_CONSOLE_H_

#include <ostream>
#include <string>
#include <string_view>

/// Standard output, set up to pass bytes through unchanged.
std::ostream& ConsoleOutput();

/// Writes one console line ended by CR LF and flushes it, so that a build
/// script sees each phase as it starts. A line that cannot be written (a
/// closed pipe, a full device) stops nothing: the stream remembers it.
void WriteLine(std::ostream& out, std::string_view line);

/// Writes one line of data for another program to read (a name a build
/// tool takes), ended by LF alone on every host.
void WriteDataLine(std::ostream& out, std::string_view line);

/// Standard error, for the diagnostic line of a failed run.
std::ostream& ConsoleErrors();

/// Writes one diagnostic line, ended as the host's tools end theirs on
/// standard error; a line that cannot be written is let go.
void WriteDiagnostic(std::ostream& errors, std::string_view line);

/// Whether every line reached the console's reader.
bool AllLinesDelivered(std::ostream& out);

/// Once a line was lost: why, in the system's words ("No space left on
/// device").
std::string WhyLinesWereLost();

#endif  // PLENKART_PLATFORM_CONSOLE_H_
