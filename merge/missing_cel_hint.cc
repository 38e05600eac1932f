/*
 * Finds the existing file that a cel name missed through a common slip. MissingCelHint walks a
 * table of slips, each a function that mends the name and the reason to report, and stops at the
 * first mended name that differs from the given one and is a regular file. Each mend starts from
 * the name as given, not from another mend's result.
 */
#include "merge/missing_cel_hint.h"

#include <functional>
#include <vector>

#include "merge/ansi_text.h"
#include "platform/path.h"

namespace {

// The name a slip of each kind turns into, and what the slip is; the first
// that names an existing file wins.
struct Slip {
  std::function<std::optional<std::string>(const std::string&)> mend;
  const char* why;
};

// Cuts at whichever mark comes first: "coin.tga;gold#2" gives "coin.tga". A mark at position 0
// leaves no name to try.
std::optional<std::string> BeforeComment(const std::string& name) {
  const std::size_t at = name.find_first_of(";#");
  if (at == std::string::npos || at == 0) return std::nullopt;
  return std::string(Trim(std::string_view(name).substr(0, at)));
}

std::optional<std::string> Unquoted(const std::string& name) {
  // Two quotes hold no name, and a lone quote would pass as both its own start and end.
  if (name.size() < 3) return std::nullopt;
  const char first = name.front();
  if ((first != '"' && first != '\'') || name.back() != first) {
    return std::nullopt;
  }
  return name.substr(1, name.size() - 2);
}

std::optional<std::string> WithSlashes(const std::string& name) {
  if (name.find('\\') == std::string::npos) return std::nullopt;
  std::string mended = name;
  for (char& c : mended) {
    if (c == '\\') c = '/';
  }
  return mended;
}

std::optional<std::string> Expanded(const std::string& name) {
  if (name.rfind("~/", 0) != 0) return std::nullopt;
  const std::optional<std::string> home = HomeDirectory();
  if (!home) return std::nullopt;
  // Dropping only the "~" keeps the slash that joins the rest to the home folder.
  return *home + name.substr(1);
}

}  // namespace

std::optional<std::string> MissingCelHint(const std::string& name,
                                          const std::string& merge_file) {
  // The name taken from the merge file's folder, as some tools take it.
  const auto beside_merge_file =
      [&](const std::string& cel) -> std::optional<std::string> {
    const std::string folder = DirectoryPrefix(merge_file);
    // Without a folder the mended name would be the same one again, and an absolute name depends
    // on no folder.
    if (folder.empty() || IsAbsolutePath(cel)) return std::nullopt;
    return JoinNames(folder, cel);
  };
  const Slip slips[] = {
      {NameInOtherCase, "names are case-sensitive"},
      {WithSlashes, "folders are separated by \"/\""},
      {BeforeComment, "a comment does not end a value"},
      {Unquoted, "quotes are part of the name"},
      {Expanded, "\"~\" is not expanded"},
      {beside_merge_file,
       "names are taken from the current folder, not from the merge file's"},
  };
  for (const Slip& slip : slips) {
    const std::optional<std::string> meant = slip.mend(name);
    if (meant && *meant != name && IsRegularFile(*meant)) {
      return " (" + *meant + " exists: " + slip.why + ")";
    }
  }
  return std::nullopt;
}
