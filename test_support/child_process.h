#ifndef PLENKART_TEST_SUPPORT_CHILD_PROCESS_H_
#define PLENKART_TEST_SUPPORT_CHILD_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::string working_directory;
  /// Run as user nobody when the tests run as root, who ignores permission
  /// bits.
  bool unprivileged = false;
  /// Called in the child just before exec, e.g. to set a resource limit.
  std::function<void()> before_exec;
};

/// Runs `argv` (argv[0] a path) with no standard input and collects its
/// standard output and error.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const ChildOptions& options = {});

/// True when the tests run as root, so that permission tests need the
/// unprivileged run.
bool RunningAsRoot();

#endif  // PLENKART_TEST_SUPPORT_CHILD_PROCESS_H_
