/*
 * Turns parsed arguments into either a listing or a full merge, and failures into exit codes. Run
 * parses first and hands listing requests to ListCels before anything is printed; otherwise it
 * prints the banner, answers help, version and usage requests, and passes a merge to RunPhases.
 * Both routes drive a TMerge that throws Failure, which is caught here and worded by Diagnostic,
 * with OneLine escaping the result. The TMerge is declared outside the try block because the
 * reporting code asks it where the failure arose.
 */
#include "driver/run.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "driver/options.h"
#include "merge/merge_job.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace {

constexpr char kBanner[] = "Plenkart             v " PLENKART_VERSION;

void PrintUsage(std::ostream& out) {
  WriteLine(out, "Usage : Plenkart  [Input File]");
  WriteLine(out, "");
  WriteLine(out,
            "[Input File] is in the Standard Plenkart input format. See the "
            "documentation");
}

// The options as the table gives them, each line of what they do from
// the twentieth column on.
void PrintOptions(std::ostream& out) {
  WriteLine(out, "");
  WriteLine(out, "Options:");
  for (const OptionRow& row : OptionTable()) {
    std::string label = row.shown;
    // A row's own shown text wins; otherwise the label is the name, followed by the value if there
    // is one.
    if (label.empty())
      label = row.value.empty() ? row.name : row.name + " " + row.value;
    std::string text = "  " + label;
    // At least one blank always follows the label: 10 characters are padded to 20, but 20 become
    // 21, so that row's first help line starts one column late.
    text.resize(std::max<std::size_t>(text.size() + 1, 20), ' ');
    for (std::size_t start = 0;;) {
      const std::size_t end = row.help.find('\n', start);
      // On the last line end is npos, so the count is larger than what is left and substr stops at
      // the end of the text.
      WriteLine(out, text + row.help.substr(start, end - start));
      if (end == std::string::npos) break;
      text = std::string(20, ' ');
      start = end + 1;
    }
  }
}

// "plenkart: sheet.mrg:4: art/nope.tga: No such file or directory".
std::string Diagnostic(const FailureSource& source, const std::string& file,
                       const std::string& reason) {
  std::string text = std::string("plenkart: ").append(source.name);
  if (source.line) text.append(":").append(std::to_string(*source.line));
  text += ": ";
  // The file is named only when it differs from the source's own, so a problem in the merge file
  // itself doesn't show its name twice.
  if (!file.empty() && file != source.file) text.append(file).append(": ");
  return text.append(reason);
}

// The line as one line of plain text: control characters in names (a
// newline, an escape sequence) are shown escaped, so that nothing can end
// the line early or reach the terminal as a command.
std::string OneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned they pass through, which keeps UTF-8 names whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // Two hex digits, high half first: byte 0x1B becomes \x1b.
      out.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
    }
  }
  return out;
}

// Catches nothing: a Failure from any phase skips the later ones and reaches Run, so "Completed."
// appears only after SaveMerge has returned.
void RunPhases(TMerge& merge, const std::string& merge_file, std::ostream& out,
               std::ostream& diagnostics) {
  WriteLine(out, "Loading Merge file & TGA Files...");
  merge.LoadMergeFile(merge_file);
  for (const RunNote& note : merge.Notes()) {
    WriteDiagnostic(diagnostics, OneLine(Diagnostic(note.source, note.file,
                                                    "warning: " + note.text)));
  }
  WriteLine(out, "Building Merged Image...");
  merge.DoMerge();
  WriteLine(out, "Saving Merged Image ->" + merge.ShownStem() + "...");
  merge.SaveMerge();
  WriteLine(out, "Completed.");
}

std::string Diagnostic(const FailureSource& source, const Failure& failure) {
  return Diagnostic(source, failure.File(), failure.Reason());
}

// --list-cels: the names on standard output and nothing else, for a build
// tool to read; a failure goes to standard error alone.
ExitStatus ListCels(const CommandLine& command, std::ostream& out,
                    std::ostream& diagnostics) {
  // front() needs at least one merge file, so parsing must supply one for the actions that get
  // here.
  const std::string& merge_file = command.merge_files.front();
  std::unique_ptr<TMerge> merge;
  try {
    merge = std::make_unique<TMerge>(command.options);
    merge->LoadMergeFile(merge_file);
    // Every problem, a line each, for a build's configure step to show.
    if (!merge->ListingProblems().empty()) {
      for (const RunNote& problem : merge->ListingProblems()) {
        WriteDiagnostic(
            diagnostics,
            OneLine(Diagnostic(problem.source, problem.file, problem.text)));
      }
      return kExitFailure;
    }
    if (command.action == CommandLine::Action::kListOutputs) {
      for (const std::string& name : merge->OutputNames()) {
        WriteDataLine(out, NameForBuildTools(name));
      }
      // With a dependency file named, the listing goes there through SaveDependencyFile and no
      // names are printed.
      out.flush();
    } else if (command.options.NamedFile(FileRole::kDependencyFile).empty()) {
      for (const std::string& name : merge->ListedCels()) {
        WriteDataLine(out, name);
      }
      out.flush();
    } else {
      merge->SaveDependencyFile();
    }
    return kExitSuccess;
  } catch (const Failure& e) {
    // merge is still null if the constructor threw; the merge file without a line number then
    // stands as the source.
    const FailureSource source =
        merge ? merge->SourceOf(e)
              : FailureSource{merge_file, std::nullopt, merge_file};
    WriteDiagnostic(diagnostics, OneLine(Diagnostic(source, e)));
  } catch (const std::bad_alloc&) {
    WriteDiagnostic(diagnostics, "plenkart: " + merge_file + ": out of memory");
  }
  return kExitFailure;
}

}  // namespace

ExitStatus Run(const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& diagnostics) {
  const CommandLine command = ParseCommandLine(arguments);
  // Decided before the banner, which would otherwise be read as a name. list_cels counts only with
  // kMerge, so a help or version request still gets its answer.
  if ((command.action == CommandLine::Action::kMerge &&
       command.options.list_cels) ||
      command.action == CommandLine::Action::kListOutputs) {
    return ListCels(command, out, diagnostics);
  }
  WriteLine(out, kBanner);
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
                      OneLine("plenkart: " + command.problem +
                              " (plenkart --help lists the options)"));
      return kExitUsage;
    // kListOutputs has already returned above; only a plain merge goes on past the switch.
    case CommandLine::Action::kMerge:
    case CommandLine::Action::kListOutputs:
      break;
  }
  const std::string& merge_file = command.merge_files.front();
  std::unique_ptr<TMerge> merge;
  std::optional<Failure> failure;
  try {
    merge = std::make_unique<TMerge>(command.options);
    RunPhases(*merge, merge_file, out, diagnostics);
  } catch (const Failure& e) {
    failure = e;
  } catch (const std::bad_alloc&) {
    // Made into a Failure so that running out of memory is reported by the same code below as
    // other failures.
    failure = Failure(kOutOfMemory, "", "out of memory");
  }
  if (!failure) return kExitSuccess;
  WriteLine(out, std::string("Error - ") + failure->what());
  const FailureSource source =
      merge ? merge->SourceOf(*failure)
            : FailureSource{merge_file, std::nullopt, merge_file};
  WriteDiagnostic(diagnostics, OneLine(Diagnostic(source, *failure)));
  return kExitFailure;
}
