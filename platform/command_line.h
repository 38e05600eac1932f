#ifndef PLENKART_PLATFORM_COMMAND_LINE_H_
#define PLENKART_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

/// Splits a raw command line, program name included, as Windows console
/// programs of this kind do: runs of blanks and control characters separate;
/// a double quote starts a stretch, ended by the next one or the end, in which
/// separators are ordinary; the quotes are dropped; quoted and unquoted
/// stretches join into one argument. An argument of quotes alone comes out
/// empty.
std::vector<std::string> SplitCommandLine(std::string_view line);

#endif  // PLENKART_PLATFORM_COMMAND_LINE_H_
