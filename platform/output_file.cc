#include "platform/output_file.h"

#include <vector>

#include "platform/interrupt.h"

namespace {

CommitStepHook step_hook = nullptr;
int steps_taken = 0;

}  // namespace

void SetCommitStepHook(CommitStepHook hook) { step_hook = hook; }

int BeforeCommitStep() {
  ++steps_taken;
  return step_hook != nullptr ? step_hook(steps_taken) : 0;
}

void OutputFile::CommitTogether(std::initializer_list<OutputFile*> list) {
  std::vector<OutputFile*> files;
  for (OutputFile* file : list) {
    if (file != nullptr && !file->through_) files.push_back(file);
  }
  steps_taken = 0;
  {
    const DeferInterrupts deferred;
    for (OutputFile* file : files) file->Name();
    for (const OutputFile* file : files) file->CheckReplaceable();
    std::size_t placed = 0;
    try {
      for (; placed < files.size(); ++placed) files[placed]->PutInPlace();
    } catch (...) {
      while (placed > 0) files[--placed]->TakeBack();
      throw;
    }
    for (OutputFile* file : files) file->Finish();
  }
  for (OutputFile* file : files) file->LetGoOfEarlier();
  // A device or a pipe takes the bytes as they come and cannot take them
  // back: it is written once everything else is in place.
  for (OutputFile* file : list) {
    if (file != nullptr && file->through_) file->WriteThrough();
  }
}
