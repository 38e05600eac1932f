// The tool with its test seams set from the environment, for tests that
// need the real process (signals, kills, two runs at once): PLENKART_SEAMS
// holds words separated by commas, each one of
//   named-temporaries  temporaries get a name at once, as on a file system
//                      without unnamed files
//   no-exchange        no two files trade names, as on a file system that
//                      cannot
//   fail-step=N        step N of the commit fails with an I/O error
//   kill-step=N        the process is killed just before step N of the
//                      commit
//   slow-step=N        before step N of the commit the process writes the
//                      file .seam-slow in its current directory and waits
//                      two seconds, for an interrupt sent meanwhile; 0 is
//                      as the commit begins, before it takes its lock, its
//                      temporaries all made
//   processors=N       the process is taken to have N processors, and
//                      starts as many helpers as it would there
// The product binary has no such switch.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/entry.h"
#include "platform/job_pool.h"
#include "platform/output_file.h"
#include "test_support/process_end.h"

namespace {

int fail_step = 0;
int kill_step = 0;
int slow_step = -1;

int AtCommitStep(int step) {
  if (step > 0 && step == kill_step) EndThisProcessAtOnce();
  if (step == slow_step) {
    std::ofstream(".seam-slow") << step;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  return step > 0 && step == fail_step ? IoErrorForTests() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::istringstream seams(std::getenv("PLENKART_SEAMS") != nullptr
                               ? std::getenv("PLENKART_SEAMS")
                               : "");
  for (std::string seam; std::getline(seams, seam, ',');) {
    const std::size_t equals = seam.find('=');
    const std::string name = seam.substr(0, equals);
    const int value =
        equals == std::string::npos ? 0 : std::atoi(seam.c_str() + equals + 1);
    if (name == "named-temporaries") AllowUnnamedTemporaries(false);
    if (name == "no-exchange") AllowExchangedNames(false);
    if (name == "fail-step") fail_step = value;
    if (name == "kill-step") kill_step = value;
    if (name == "slow-step") slow_step = value;
    if (name == "processors") SetProcessorsForTests(value);
  }
  if (fail_step > 0 || kill_step > 0 || slow_step >= 0) {
    SetCommitStepHook(AtCommitStep);
  }
  return ProgramMain(argc, argv);
}
