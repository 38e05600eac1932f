#ifndef PLENKART_TEST_SUPPORT_RUN_TOOL_H_
#define PLENKART_TEST_SUPPORT_RUN_TOOL_H_

#include <functional>
#include <string>
#include <vector>

#include "test_support/child_process.h"

/// Runs the built tool with `arguments` in `working_directory`. A copy of the
/// binary is run, so that an unprivileged user may run it whatever the
/// permissions of the build tree. When PLENKART_TEST_WRAPPER is set (for
/// instance to a valgrind command line), the tool runs under it.
ChildResult RunTool(const std::vector<std::string>& arguments,
                    const std::string& working_directory,
                    bool unprivileged = false,
                    std::function<void()> before_exec = nullptr);

/// The same with every option of the child's run.
ChildResult RunTool(const std::vector<std::string>& arguments,
                    const ChildOptions& options);

/// The command line that runs the tool (under its wrapper, if any) with
/// `arguments`, for a child started by hand.
std::vector<std::string> ToolCommand(const std::vector<std::string>& arguments);

/// The seams of the tool's test build (test_support/seamed_tool.cc).
struct ToolSeams {
  bool named_temporaries = false;  // as on a file system without unnamed ones
  bool no_exchange = false;  // as on a file system where names cannot trade
  int fail_step = 0;         // this step of the commit fails
  int kill_step = 0;         // the process is killed before this step
  // Before this step (0: as the commit begins, before its lock): writes
  // .seam-slow, waits 2 s. None when negative.
  int slow_step = -1;
  int processors = 0;  // the processors it takes itself to have; 0: its own
};

/// The command line that runs the tool's test build with `seams` set.
std::vector<std::string> SeamedToolCommand(
    const std::vector<std::string>& arguments, const ToolSeams& seams);

/// True when the tool runs under a wrapper, where resource limits would
/// apply to the wrapper too.
bool ToolIsWrapped();

/// Whether the tool is built with AddressSanitizer or ThreadSanitizer, as
/// the tests are: slower, and in need of address space of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

#endif  // PLENKART_TEST_SUPPORT_RUN_TOOL_H_
