/*
 * Looks for things in a merge description and its folder that depend on the host or are easily
 * confused: cel names that other systems would read differently, and a second merge file with the
 * same base name.
 */
#include "merge/host_checks.h"

#include <algorithm>

#include "merge/ansi_text.h"
#include "merge/missing_cel_hint.h"
#include "merge/output_names.h"
#include "platform/path.h"

std::vector<CelProblem> CelsReadOtherwiseElsewhere(
    const MergeDescription& description, const std::string& merge_file,
    bool missing) {
  std::vector<CelProblem> problems;
  for (const MergeDescription::Cel* cel : description.Cels()) {
    const std::string& name = cel->name;
    std::optional<std::string> why;
    // The tests form one chain, so a cel gets at most one problem, and a backslash is reported
    // whether or not the file exists.
    if (name.find('\\') != std::string::npos) {
      why =
          "Windows takes \"\\\" for a folder separator and other hosts for "
          "a part of a name, so that this name reads another file on one of "
          "them: write \"/\", which all take";
    } else if (const std::optional<std::string> absent = WhyNoFile(name)) {
      // Without `missing`, an absent file is passed over silently; its spelling is not looked up
      // either way.
      if (missing) {
        why = *absent + MissingCelHint(name, merge_file).value_or("");
      }
    } else if (const std::optional<std::string> spelled =
                   SpellingOnDisk(name)) {
      why = "the file is " + *spelled +
            ": where names are case-sensitive (Linux) " + name +
            " names no file; write it as the file is";
    }
    if (why) problems.push_back({cel->line, name, std::move(*why)});
  }
  return problems;
}

std::optional<std::string> OtherMergeFileOfTheSameBase(
    const std::string& merge_file) {
  const std::string folder = DirectoryPrefix(merge_file);
  const std::string own = merge_file.substr(folder.size());
  std::vector<std::string> entries = FolderEntries(folder);
  // Sorted so that, with several matches, the one returned does not depend on the order in which
  // the folder lists them.
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    if (entry == own || entry.size() < 4 ||
        UpperCase(entry.substr(entry.size() - 4)) != ".MRG") {
      continue;
    }
    if (BaseNameOf(entry) == BaseNameOf(own)) return JoinNames(folder, entry);
  }
  return std::nullopt;
}
