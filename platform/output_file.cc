#include "platform/output_file.h"

#include "platform/interrupt.h"

void OutputFile::CommitTogether(std::initializer_list<OutputFile*> files) {
  {
    const DeferInterrupts deferred;
    for (OutputFile* file : files) {
      if (file != nullptr) file->Name();
    }
    for (OutputFile* file : files) {
      if (file != nullptr) file->PutInPlace();
    }
  }
  for (OutputFile* file : files) {
    if (file != nullptr) file->LetGoOfEarlier();
  }
}
