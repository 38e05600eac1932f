#include "platform/console.h"

#include <iostream>

std::ostream& ConsoleOutput() { return std::cout; }

void WriteLine(std::ostream& out, std::string_view line) {
  out << line << "\r\n" << std::flush;
}

bool AllLinesDelivered(std::ostream& out) { return !out.flush().fail(); }
