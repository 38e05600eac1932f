#ifndef PLENKART_MERGE_RUN_FILES_H_
#define PLENKART_MERGE_RUN_FILES_H_

#include <optional>
#include <string>
#include <vector>

#include "merge/outputs.h"
#include "platform/file_identity.h"
#include "platform/output_file.h"

/// Where a file's name came from: an option of the command line, or the
/// merge file (and its line, where one names it).
struct NameOrigin {
  std::string option;    // "--depfile"; empty where the merge file named it
  std::string argument;  // the option's
  int line = 0;          // of the merge file; 0 for none
};

/// Where a failure comes from, for the diagnostic line: the merge file (and
/// its line, where there is one) or an option of the command line.
struct FailureSource {
  std::string name;  // "hero.mrg", or "--depfile out/hero.d"
  std::optional<int> line;
  std::string file;  // what `name` names: "hero.mrg", "out/hero.d"
};

/// One file a run reads or writes.
struct RunFile {
  FileRole role;
  std::string name;    // as the tool opens it
  NameOrigin origin;   // of the name, or of its folder for an output named
                       // after the merge file
  FileId read_as;      // an input's: the file its open handle read
  std::string target;  // an output's, once made: the file links lead to
  std::string folder;  // an output's named after the merge file: its folder
};

/// A cel as the run read it: its name, the line naming it, and the file its
/// handle read. Kept per cel, so as small as that.
struct CelRead {
  std::string name;
  int line;
  FileId read_as;
};

/// The files a run reads and writes, one table: for each its role, its name
/// and where the name came from. The checks that no output takes the place
/// of another file of the run, the source a failure is told against, the
/// dependency file's names and the commit's parts all come from it. An
/// output's identity is taken at the moment it is compared, and only where
/// it exists then (or its folder does), never kept from before.
class RunFiles {
 public:
  void AddMergeFile(const std::string& name, const FileId& read_as);
  void AddCel(const std::string& name, int line, const FileId& read_as);
  /// An output named by an option (the dependency file, an atlas).
  void AddNamedOutput(FileRole role, const std::string& name,
                      const std::string& option);
  /// The outputs named after the merge file, in `folder`, whose name came
  /// from `origin`.
  void SetMergeOutputs(
      const std::vector<std::pair<FileRole, std::string>>& outputs,
      const std::string& folder, const NameOrigin& origin);
  /// Where an output's bytes finally go, once its file is made.
  void SetTarget(FileRole role, const std::string& target);

  /// Fails where an output an option names is the merge file, by whatever
  /// name: checked once it has been read.
  void CheckAgainstMergeFile() const;
  /// Fails where an output an option names is the cel just loaded.
  void CheckAgainstLastCel() const;
  /// Fails where any output is any other file of the run: the merge file, a
  /// cel, or another output, however the names are written and through
  /// whatever links. Identities are taken now.
  void CheckOutputs() const;
  /// Fails as `CheckOutputs` does where the outputs of roles `a` and `b`
  /// are one file: found so by the commit, where their names were new.
  [[noreturn]] void FailAsOneFile(FileRole a, FileRole b) const;

  const RunFile* Find(FileRole role) const;
  /// The outputs the dependency file names as its targets, in the order of
  /// the table of outputs.
  std::vector<std::string> Targets() const;
  /// The files it names as what they are made from: the merge file, then
  /// each cel once, in merge-file order.
  std::vector<std::string> Prerequisites() const;

  /// Where a failure about `file` comes from: the option that named it or
  /// its folder, or the line of `merge_file` that did; `loading_line` while
  /// a line is being read (0 after).
  FailureSource SourceOf(const std::string& file, int loading_line,
                         const std::string& merge_file) const;

 private:
  std::vector<RunFile> files_;  // the merge file, then the outputs
  std::vector<CelRead> cels_;   // in the order read
};

#endif  // PLENKART_MERGE_RUN_FILES_H_
