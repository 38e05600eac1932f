/*
 * One hook and one step count serve the whole process; the count advances even with no hook set.
 */
#include "platform/output_file.h"

namespace {

CommitStepHook step_hook = nullptr;
int steps_taken = 0;

}  // namespace

void SetCommitStepHook(CommitStepHook hook) { step_hook = hook; }

void StartCommitSteps() {
  steps_taken = 0;
  if (step_hook != nullptr) step_hook(0);
}

int BeforeCommitStep() {
  ++steps_taken;
  return step_hook != nullptr ? step_hook(steps_taken) : 0;
}
