#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/wide_name_win32.h"

// Lines end in CR LF as written; text mode would turn LF into a second CR LF.
void PrepareProcess() {
  _setmode(_fileno(stdout), _O_BINARY);
  RemoveTemporariesOnInterrupt();
}

// The C run-time's own splitting treats backslashes before quotes as escapes;
// the raw line is split by the console rules instead. Blanks and quotes are
// the same bytes in the ANSI code page and in UTF-8.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> all =
      SplitCommandLine(NarrowName(GetCommandLineW()));
  if (!all.empty()) all.erase(all.begin());
  return UpToFirstEmpty(std::move(all));
}
