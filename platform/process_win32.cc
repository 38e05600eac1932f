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
// the raw line is split by the console rules instead, in UTF-8, where blanks
// and quotes are the bytes they are. Each argument is then named on its own,
// so that the program's own path does not decide how the merge file's name
// is taken.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> all = SplitCommandLine(Utf8Of(GetCommandLineW()));
  if (!all.empty()) all.erase(all.begin());
  for (std::string& argument : all) argument = NarrowName(WideOfUtf8(argument));
  return all;
}
