/*
 * Runs a program with its output and errors caught in pipes, for tests to examine. The constructor
 * forks and executes it, WaitForOutput may read part of its output, and Wait drains both pipes
 * before reaping it. Text from either reader gathers in result_, so Wait returns what
 * WaitForOutput already took as well.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Watches both pipes at once: reading one to its end first could leave the child blocked on the
// other once that is full.
void Drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor and sets its revents to 0, so the slot stays quiet
        // while the other pipe goes on.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

RunningChild::RunningChild(const std::vector<std::string>& argv,
                           const ChildOptions& options) {
  std::vector<std::string> full;
  if (options.unprivileged && RunningAsRoot()) {
    full = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
            "--clear-groups", "--"};
  }
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // These pointers lead into the strings of full, which must not change from here until the exec.
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.closed_pipe) {
    // Closed before the fork, so neither process holds a read end and the child's writes find no
    // reader.
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    if (!options.stdout_path.empty()) {
      dup2(open(options.stdout_path.c_str(), O_WRONLY), 1);
    } else if (!options.closed) {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    if (!options.working_directory.empty() &&
        chdir(options.working_directory.c_str()) != 0) {
      // _exit leaves out the exit handlers and buffered output copied from the parent.
      _exit(126);
    }
    // Only the three standard descriptors go to the child, whatever the
    // test runner left open in this process.
    close_range(3, ~0u, 0);
    if (options.closed) close(1);
    if (options.before_exec) options.before_exec();
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end, the pipes would never read as ended and Drain would not
  // return.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  if (out_fd_ < 0) out_fd_ = open("/dev/null", O_RDONLY);  // reads as ended
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    // Killed first, so that Wait cannot block on a child that would run on.
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool RunningChild::WaitForOutput(const std::string& text) {
  char buffer[4096];
  // Searches all the output so far, since the text may arrive split over two reads.
  while (result_.out.find(text) == std::string::npos) {
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    result_.out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

ChildResult RunningChild::Wait() {
  Drain(out_fd_, err_fd_, &result_.out, &result_.err);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Tells the destructor that no child is left to kill.
  pid_ = -1;
  if (WIFEXITED(status)) {
    result_.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  return result_;
}

ChildResult RunChild(const std::vector<std::string>& argv,
                     const ChildOptions& options) {
  return RunningChild(argv, options).Wait();
}
