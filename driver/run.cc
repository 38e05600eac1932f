#include "driver/run.h"

#include <new>

#include "merge/merge_job.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace {

void PrintUsage(std::ostream& out) {
  WriteLine(out, "Usage : Plenkart  [Input File]");
  WriteLine(out, "");
  WriteLine(out,
            "[Input File] is in the Standard Plenkart input format. See the "
            "documentation");
}

void RunPhases(TMerge& merge, const std::string& merge_file,
               std::ostream& out) {
  WriteLine(out, "Loading Merge file & TGA Files...");
  merge.LoadMergeFile(merge_file);
  WriteLine(out, "Building Merged Image...");
  merge.DoMerge();
  WriteLine(out, "Saving Merged Image ->" + merge.OutputDir() +
                     merge.BaseName() + "...");
  merge.SaveMerge();
  WriteLine(out, "Completed.");
}

}  // namespace

ExitStatus Run(const std::vector<std::string>& arguments, std::ostream& out) {
  WriteLine(out, "Plenkart             v 1.0");
  if (arguments.size() != 1) {
    PrintUsage(out);
    return kExitUsage;
  }
  TMerge merge;
  std::string failure;
  try {
    RunPhases(merge, arguments[0], out);
  } catch (const Failure& e) {
    failure = e.what();
  } catch (const std::bad_alloc&) {
    failure = kOutOfMemory;
  }
  if (failure.empty()) return kExitSuccess;
  WriteLine(out, "Error - " + failure);
  return kExitFailure;
}
