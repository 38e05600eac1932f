#include "platform/console.h"

#include <iostream>

std::ostream& ConsoleOutput() { return std::cout; }

void WriteLine(std::ostream& out, std::string_view line) {
  out << line << "\r\n" << std::flush;
}

void WriteDataLine(std::ostream& out, std::string_view line) {
  out << line << '\n';
}

std::ostream& ConsoleErrors() { return std::cerr; }

// Standard error keeps the text mode it starts with: on Windows the line
// ends in CR LF.
void WriteDiagnostic(std::ostream& errors, std::string_view line) {
  errors << line << '\n' << std::flush;
  errors.clear();
}

bool AllLinesDelivered(std::ostream& out) { return !out.flush().fail(); }
