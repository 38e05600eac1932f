#include "driver/run.h"

#include <new>
#include <optional>

#include "driver/options.h"
#include "merge/merge_job.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace {

constexpr char kBanner[] = "Plenkart             v 1.0";

void PrintUsage(std::ostream& out) {
  WriteLine(out, "Usage : Plenkart  [Input File]");
  WriteLine(out, "");
  WriteLine(out,
            "[Input File] is in the Standard Plenkart input format. See the "
            "documentation");
}

void PrintOptions(std::ostream& out) {
  WriteLine(out, "");
  WriteLine(out, "Options:");
  WriteLine(out,
            "  --depfile FILE  also write FILE, a Make rule naming the merge "
            "file and");
  WriteLine(out,
            "                  every cel as what the outputs are made from");
  WriteLine(out,
            "  --strict        fail on strip names Pascal refuses, constants "
            "declared");
  WriteLine(out,
            "                  twice, no strip, and blanks before a \"$\"");
  WriteLine(out, "  --help          print this text");
  WriteLine(out, "  --version       print the version line");
  WriteLine(out, "  --              end the options");
}

void RunPhases(TMerge& merge, const std::string& merge_file,
               std::ostream& out) {
  WriteLine(out, "Loading Merge file & TGA Files...");
  merge.LoadMergeFile(merge_file);
  WriteLine(out, "Building Merged Image...");
  merge.DoMerge();
  WriteLine(out, "Saving Merged Image ->" + merge.OutputStem() + "...");
  merge.SaveMerge();
  WriteLine(out, "Completed.");
}

// "plenkart: sheet.mrg:4: art/nope.tga: No such file or directory".
std::string Diagnostic(const std::string& merge_file, std::optional<int> line,
                       const Failure& failure) {
  std::string text = std::string("plenkart: ").append(merge_file);
  if (line) text.append(":").append(std::to_string(*line));
  text += ": ";
  if (!failure.File().empty() && failure.File() != merge_file) {
    text.append(failure.File()).append(": ");
  }
  return text.append(failure.Reason());
}

}  // namespace

ExitStatus Run(const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& diagnostics) {
  WriteLine(out, kBanner);
  const CommandLine command = ParseCommandLine(arguments);
  switch (command.action) {
    case CommandLine::Action::kVersion:
      return kExitSuccess;
    case CommandLine::Action::kHelp:
      PrintUsage(out);
      PrintOptions(out);
      return kExitSuccess;
    case CommandLine::Action::kUsage:
      PrintUsage(out);
      WriteDiagnostic(diagnostics,
                      std::string("plenkart: ").append(command.problem));
      return kExitUsage;
    case CommandLine::Action::kMerge:
      break;
  }
  const std::string& merge_file = command.merge_files.front();
  TMerge merge(command.options);
  std::optional<Failure> failure;
  try {
    RunPhases(merge, merge_file, out);
  } catch (const Failure& e) {
    failure = e;
  } catch (const std::bad_alloc&) {
    failure = Failure(kOutOfMemory, "", "out of memory");
  }
  if (!failure) return kExitSuccess;
  WriteLine(out, std::string("Error - ") + failure->what());
  WriteDiagnostic(diagnostics,
                  Diagnostic(merge_file, merge.LineOf(*failure), *failure));
  return kExitFailure;
}
