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
  /// Standard output: a pipe read into `ChildResult::out` unless this names
  /// a file to write to instead (e.g. "/dev/full"), or `closed_pipe` makes it
  /// a pipe whose reader is gone before the child starts, or `closed` leaves
  /// the child none at all.
  std::string stdout_path;
  bool closed_pipe = false;
  bool closed = false;
};

/// A child started and not yet waited for.
class RunningChild {
 public:
  RunningChild(const std::vector<std::string>& argv,
               const ChildOptions& options);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  int pid() const { return pid_; }
  /// Reads standard output until `text` has arrived (or the output ends);
  /// true when it has.
  bool WaitForOutput(const std::string& text);
  /// Collects the rest of the output and the way the child ended.
  ChildResult Wait();

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ChildResult result_;
};

/// Runs `argv` (argv[0] a path) with no standard input and collects its
/// standard output and error.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const ChildOptions& options = {});

/// True when the tests run as root, so that permission tests need the
/// unprivileged run.
bool RunningAsRoot();

#endif  // PLENKART_TEST_SUPPORT_CHILD_PROCESS_H_
