#ifndef PLENKART_TEST_SUPPORT_CONSOLE_LINES_H_
#define PLENKART_TEST_SUPPORT_CONSOLE_LINES_H_

#include <string>

// The tool's console lines as a caller sees them, CR LF included.
inline const std::string kBanner = "Plenkart             v 1.0\r\n";
inline const std::string kUsage =
    "Usage : Plenkart  [Input File]\r\n\r\n"
    "[Input File] is in the Standard Plenkart input format. See the "
    "documentation\r\n";
inline const std::string kLoading = "Loading Merge file & TGA Files...\r\n";
inline const std::string kBuilding = "Building Merged Image...\r\n";

inline std::string SavingLine(const std::string& dir_and_base) {
  return "Saving Merged Image ->" + dir_and_base + "...\r\n";
}

inline std::string ErrorLine(const std::string& message) {
  return "Error - " + message + "\r\n";
}

/// All five lines of a successful run.
inline std::string SuccessLines(const std::string& dir_and_base) {
  return kBanner + kLoading + kBuilding + SavingLine(dir_and_base) +
         "Completed.\r\n";
}

/// Whether `errors` is what a failed run on `merge_file` writes on standard
/// error: one line, "plenkart: " and the merge file first.
inline bool IsOneDiagnosticLine(const std::string& errors,
                                const std::string& merge_file) {
  const std::string start = "plenkart: " + merge_file + ":";
  return errors.rfind(start, 0) == 0 && errors.size() > start.size() + 1 &&
         errors.find('\n') == errors.size() - 1;
}

#endif  // PLENKART_TEST_SUPPORT_CONSOLE_LINES_H_
