/*
 * Keeps the table of a run's inputs and outputs and, from it, refuses runs where an output would
 * overwrite another file, words those failures, and lists names for the dependency file. The merge
 * file goes in first, then the outputs options name, then those named after the merge file;
 * lookups and failure messages rely on that order. Outputs an option names are checked against the
 * merge file and each cel as these are read, and `CheckOutputs` covers the remaining pairs.
 * `SourceOf` then traces a failing file name back to the option or line behind it.
 */
#include "merge/run_files.h"

#include <algorithm>
#include <unordered_set>

#include "merge/ansi_text.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace {

// Whatever is not an input counts as an output, so a new input role must be excluded here, or
// `What` and `Subject` would look it up among the output kinds.
bool IsOutput(FileRole role) {
  return role != FileRole::kMergeFile && role != FileRole::kCel;
}

// An output whose whole name an option gave (not only its folder).
bool NamedByOption(const RunFile& file) {
  // With "--output-dir" the option gave the folder but the merge file gave the name, so the advice
  // and the checks differ from those for a fully named output.
  return IsOutput(file.role) && !file.origin.option.empty() &&
         file.origin.option != "--output-dir";
}

// "the image", as a failure names the file.
std::string What(FileRole role) {
  switch (role) {
    case FileRole::kMergeFile:
      return "the merge file";
    case FileRole::kCel:
      return "the cel";
    default:
      return std::string(OutputKindOf(role).what);
  }
}

// How a failure about an output begins: "Dependency file out/m.d".
std::string Subject(const RunFile& output) {
  return std::string(OutputKindOf(output.role).subject) + " " + output.name;
}

// What to do about an output that would replace another file.
std::string Advice(const RunFile& output) {
  if (NamedByOption(output)) return "name another file";
  return output.origin.option.empty()
             ? "rename the merge file or set another $OUTPUTDIR"
             : "rename the merge file or give another --output-dir";
}

[[noreturn]] void ThrowAtLine(const std::string& what, int line,
                              std::string file, std::string reason) {
  throw Failure(what + "  Line " + std::to_string(line), std::move(file),
                std::move(reason));
}

bool StartsWith(const std::string& text, const std::string& start) {
  // An empty `start` matches nothing, though every text begins with it; otherwise an output
  // without a folder would claim any file in `SourceOf`.
  return !start.empty() && text.compare(0, start.size(), start) == 0;
}

}  // namespace

void RunFiles::AddMergeFile(const std::string& name, const FileId& read_as) {
  // The braces fill `RunFile` by position, here and in the two methods that add outputs, so its
  // fields can't be reordered alone.
  files_.push_back({FileRole::kMergeFile, name, {}, read_as, "", ""});
}

void RunFiles::AddCel(const std::string& name, int line,
                      const FileId& read_as) {
  cels_.push_back({name, line, read_as});
}

void RunFiles::AddNamedOutput(FileRole role, const std::string& name,
                              const std::string& option) {
  // The name doubles as the option's argument, which lets `SourceOf` answer "--depfile out/m.d".
  files_.push_back({role, name, {option, name, 0}, {}, "", ""});
}

void RunFiles::SetMergeOutputs(
    const std::vector<std::pair<FileRole, std::string>>& outputs,
    const std::string& folder, const NameOrigin& origin) {
  // Appends without clearing, so a second call would list these roles twice, and `Find` would
  // still return the earlier entry.
  for (const auto& [role, name] : outputs) {
    files_.push_back({role, name, origin, {}, "", folder});
  }
}

void RunFiles::SetTarget(FileRole role, const std::string& target) {
  for (RunFile& file : files_) {
    if (file.role == role) file.target = target;
  }
}

const RunFile* RunFiles::Find(FileRole role) const {
  for (const RunFile& file : files_) {
    if (file.role == role) return &file;
  }
  return nullptr;
}

// Needs `AddMergeFile` to have run, as the result of `Find` is used without a null test.
void RunFiles::CheckAgainstMergeFile() const {
  const RunFile* merge_file = Find(FileRole::kMergeFile);
  for (const RunFile& output : files_) {
    if (!NamedByOption(output)) continue;
    const std::optional<FileIdentity> identity = FileIdentity::Of(output.name);
    if (identity && identity->Is(merge_file->read_as, merge_file->name)) {
      throw Failure(Subject(output) + " is the merge file !", output.name,
                    What(output.role) + " would replace the merge file " +
                        merge_file->name + ": " + Advice(output));
    }
  }
}

// Looks at the newest cel alone, so it has to follow each `AddCel`: `CheckOutputs` does not
// compare outputs an option named with the cels, and a skipped call would go unnoticed.
void RunFiles::CheckAgainstLastCel() const {
  const CelRead& cel = cels_.back();
  for (const RunFile& output : files_) {
    if (!NamedByOption(output)) continue;
    const std::optional<FileIdentity> identity = FileIdentity::Of(output.name);
    if (identity && identity->Is(cel.read_as, cel.name)) {
      ThrowAtLine(Subject(output) + " is the cel " + cel.name + " !", cel.line,
                  cel.name,
                  What(output.role) + " " + output.origin.option + " " +
                      output.name +
                      " would replace this cel: " + Advice(output));
    }
  }
}

void RunFiles::CheckOutputs() const {
  // Each output's identity, taken now; none where neither it nor its
  // folder exists (making it fails then).
  std::vector<std::pair<const RunFile*, FileIdentity>> outputs;
  for (const RunFile& file : files_) {
    if (!IsOutput(file.role)) continue;
    if (std::optional<FileIdentity> identity = FileIdentity::Of(file.name)) {
      outputs.emplace_back(&file, std::move(*identity));
    }
  }
  // Those the merge file names, in the order a build knows them, against
  // the options' outputs first, then the files the run reads; then any two
  // outputs.
  for (const auto& [output, identity] : outputs) {
    // Outputs an option named are left to the two earlier checks as far as inputs go; here they
    // serve as the other side of the comparison.
    if (NamedByOption(*output)) continue;
    for (const auto& [named, named_identity] : outputs) {
      if (NamedByOption(*named) && named_identity == identity) {
        // The failure is told against the option's output, since giving that one another name is
        // the simpler remedy.
        throw Failure(Subject(*named) + " is " + What(output->role) + " " +
                          output->name + " !",
                      named->name,
                      What(named->role) + " would replace " +
                          What(output->role) + ": " + Advice(*named));
      }
    }
    const RunFile* merge_file = Find(FileRole::kMergeFile);
    if (identity.Is(merge_file->read_as, merge_file->name)) {
      throw Failure(Subject(*output) + " is the merge file !", output->name,
                    What(output->role) + " would replace the merge file " +
                        merge_file->name + ": " + Advice(*output));
    }
    for (const CelRead& cel : cels_) {
      if (!identity.Is(cel.read_as, cel.name)) continue;
      ThrowAtLine(Subject(*output) + " is the cel " + cel.name + " !", cel.line,
                  cel.name,
                  What(output->role) + " " + output->name +
                      " would replace this cel: " + Advice(*output));
    }
  }
  // Mixed pairs have already failed above, so what is left to find is two outputs both named by
  // options, or both named after the merge file.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].second == outputs[j].second) {
        FailAsOneFile(outputs[i].first->role, outputs[j].first->role);
      }
    }
  }
}

void RunFiles::FailAsOneFile(FileRole a, FileRole b) const {
  const RunFile* first = nullptr;
  const RunFile* second = nullptr;
  // Told in the table's order: the options' outputs first.
  for (const RunFile& file : files_) {
    // `a` and `b` must be two different roles, both in the table, or `second` stays null and is
    // dereferenced below.
    if (file.role != a && file.role != b) continue;
    (first == nullptr ? first : second) = &file;
  }
  std::string how;
  // A link is looked for first, as it can join names of any spelling. Names differing only in
  // case, such as "M.d" and "m.d", come next; equal names, or "m.d" and "./m.d", get the plain
  // wording.
  if (ReachesThroughLink(first->name) || ReachesThroughLink(second->name)) {
    how = ", through a link: remove the link, or ";
  } else if (first->name != second->name &&
             UpperCase(first->name) == UpperCase(second->name)) {
    how = " where the file system ignores case: ";
  } else {
    how = ": ";
  }
  throw Failure(
      Subject(*first) + " is " + What(second->role) + " " + second->name + " !",
      first->name,
      What(first->role) + " and " + What(second->role) + " are one file" + how +
          Advice(*first));
}

std::vector<std::string> RunFiles::Targets() const {
  std::vector<std::string> targets;
  for (const OutputKind& kind : OutputKinds()) {
    // The dependency file is not a target of its own rule.
    if (kind.role == FileRole::kDependencyFile) continue;
    const RunFile* file = Find(kind.role);
    if (file == nullptr) continue;
    // In the current directory, where no one named a folder: by the base
    // name alone, as the build's rule names it.
    const bool folder_named =
        !file->origin.option.empty() || file->origin.line > 0;
    // With the folder "art/", "art/hero.tga" is listed as "hero.tga"; once an option or a line has
    // named the folder, the name stays whole.
    targets.push_back(!folder_named && StartsWith(file->name, file->folder)
                          ? file->name.substr(file->folder.size())
                          : file->name);
  }
  return targets;
}

std::vector<std::string> RunFiles::Prerequisites() const {
  std::vector<std::string> names;
  // The views point at names held in `files_` and `cels_`, not at the copies in `names`, which
  // move when that vector grows.
  std::unordered_set<std::string_view> named;
  const std::string& merge_file = Find(FileRole::kMergeFile)->name;
  names.push_back(merge_file);
  named.insert(merge_file);
  for (const CelRead& cel : cels_) {
    // Duplicates are told by spelling: cels a.tga, b.tga, a.tga give two entries, while "./a.tga"
    // would be a third.
    if (named.insert(cel.name).second) names.push_back(cel.name);
  }
  return names;
}

FailureSource RunFiles::SourceOf(const std::string& file, int loading_line,
                                 const std::string& merge_name) const {
  // While a line is being read, that line is the source whatever `file` is.
  if (loading_line > 0) return {merge_name, loading_line, merge_name};
  if (!file.empty()) {
    // An output an option named, or whose folder it named.
    for (const RunFile& output : files_) {
      if (!IsOutput(output.role) || output.origin.option.empty()) continue;
      const bool folder = !NamedByOption(output);
      // A fully named output matches by its argument or by the target its links lead to; one with
      // only its folder given matches anything whose path begins with that folder.
      if (file == output.origin.argument ||
          (!folder && file == output.target) ||
          (folder && StartsWith(file, output.folder))) {
        return {output.origin.option + " " + output.origin.argument,
                std::nullopt, output.origin.argument};
      }
    }
    // A cel, at the first line that names it; an output in the folder the
    // merge file's $OUTPUTDIR line names.
    for (const CelRead& cel : cels_) {
      if (cel.name == file) return {merge_name, cel.line, merge_name};
    }
    for (const RunFile& output : files_) {
      // The merge file may itself lie in the $OUTPUTDIR folder; excluding it keeps its own
      // failures from being blamed on that line.
      if (IsOutput(output.role) && output.origin.option.empty() &&
          output.origin.line > 0 && file != merge_name &&
          StartsWith(file, output.folder)) {
        return {merge_name, output.origin.line, merge_name};
      }
    }
  }
  // Nothing matched, or no file was given: the merge file is named without a line.
  return {merge_name, std::nullopt, merge_name};
}
