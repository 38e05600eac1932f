#include "platform/console.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

// Why the first line was lost: the error of the write that failed.
int lost_line_error = -1;

void NoteLoss(const std::ostream& out, int error) {
  if (out.fail() && lost_line_error < 0) lost_line_error = error;
}

}  // namespace

void WriteLine(std::ostream& out, std::string_view line) {
  errno = 0;
  out << line << "\r\n" << std::flush;
  NoteLoss(out, errno);
}

void WriteDataLine(std::ostream& out, std::string_view line) {
  out << line << '\n';
}

// Standard error keeps the text mode it starts with: on Windows the line
// ends in CR LF.
void WriteDiagnostic(std::ostream& errors, std::string_view line) {
  errors << line << '\n' << std::flush;
  errors.clear();
}

bool AllLinesDelivered(std::ostream& out) {
  errno = 0;
  out.flush();
  NoteLoss(out, errno);
  return !out.fail();
}

std::string WhyLinesWereLost() {
  if (lost_line_error > 0) return std::strerror(lost_line_error);
  return "the lines could not be written";
}
