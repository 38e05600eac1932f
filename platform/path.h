#ifndef PLENKART_PLATFORM_PATH_H_
#define PLENKART_PLATFORM_PATH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The directory separator appended to output directories.
extern const char kPathSeparator;

/// Where the file name in `path` starts: after the last character that ends
/// a directory part.
std::size_t FileNameStart(std::string_view path);

/// Whether the last character of `path` separates directories.
bool EndsWithSeparator(std::string_view path);

/// `path` up to and including its last directory separator; empty for a
/// bare name.
std::string DirectoryPrefix(const std::string& path);

/// The process's current directory, without a trailing separator unless it is
/// the root.
std::string CurrentDirectory();

/// `directory` followed by `name`, as one name the system reads right. On
/// Windows each piece's bytes are in the ANSI code page or in UTF-8 by where
/// it came from (the merge file, the command line, the current directory);
/// pieces that differ are joined in UTF-8 throughout. Elsewhere names are the
/// bytes they are.
std::string JoinNames(std::string_view directory, std::string_view name);

/// Whether `path` names a file without the current directory's help.
bool IsAbsolutePath(std::string_view path);

/// `path` as an absolute name that opens the same file: a relative one
/// joined to the current directory, nothing taken away (a ".." after a
/// symbolic link is not the link's directory). On Windows, which reads ".."
/// in the name itself, as the system completes it, a drive-relative name
/// taken from that drive's current directory.
std::string AbsoluteName(const std::string& path);

/// `path` with its folder part resolved as the system resolves it, where a
/// ".." follows another part (after a symbolic link it is not that link's
/// folder, while ninja and CMake shorten ".." as text): the same file by a
/// name all of them read alike. A relative name stays relative to the
/// current directory; other names come back as they are, and so does every
/// name on Windows, which reads ".." as text itself.
std::string NameAsBuildToolsResolveIt(const std::string& path);

/// `path` as an absolute name with its folder part resolved as the system
/// resolves it, every link and ".." in it: the folder it really stands in.
/// As `AbsoluteName` gives it where the folder cannot be resolved, and on
/// Windows, which reads ".." as text.
std::string ResolvedName(const std::string& path);

/// `path` as build tools on this host write names: on Windows in UTF-8
/// with "/" between folders, as GCC, CMake and ninja write them there;
/// elsewhere the bytes as they are.
std::string NameForBuildTools(const std::string& path);

/// Text of the merge file or a name (a strip's, a cel's) in UTF-8, as a
/// reader of its characters needs it: on Windows decoded as names are (UTF-8
/// where it is valid UTF-8 with a byte over 0x7F, the ANSI code page
/// otherwise); elsewhere, where names are bytes, the bytes where they are
/// UTF-8, and none where they are not.
std::optional<std::string> TextInUtf8(std::string_view text);

/// Whether the merge file's text is UTF-8 as a whole (or ASCII): the
/// question that decides, on Windows, how each of its names is read.
bool TextIsUtf8(std::string_view text);

/// A name from a merge file whose text as a whole is UTF-8 or not, in the
/// form every name of the run takes: on Windows a name of a file in the ANSI
/// code page whose bytes alone would read as UTF-8 (图片 in code page 936) is
/// given in UTF-8; any other name, and every name elsewhere, as it is.
std::string NameAsTheFileReads(std::string_view name, bool text_is_utf8);

/// A name from the command line or the current directory as a console line
/// shows it: on Windows in the ANSI code page where that holds it, also one
/// kept in UTF-8 because its code-page bytes would read as UTF-8 (图片 in
/// code page 936); elsewhere as it is.
std::string NameForConsole(const std::string& name);

/// How many bytes at the start of a name build tools name a drive with
/// ("C:" before a separator, on Windows): written as they are, as GCC
/// writes them and make and ninja there read them. 0 elsewhere.
std::size_t DriveLength(std::string_view name);

/// Whether `path` names a regular file (after following links).
bool IsRegularFile(const std::string& path);

/// The name of an existing file that `path` names in another case of the
/// letters a-z, in its last part or in a folder's, where there is one; none
/// on a host whose names ignore case.
std::optional<std::string> NameInOtherCase(const std::string& path);

/// Why `path` names no file, in the system's words ("No such file or
/// directory"); none where it names one (after following links). Opens
/// nothing.
std::optional<std::string> WhyNoFile(const std::string& path);

/// `path` spelled as the folders it goes through spell their entries, where
/// that differs from it in the case of letters alone: what a file system
/// that ignores case found for it. None where the two agree, or where
/// nothing is there.
std::optional<std::string> SpellingOnDisk(const std::string& path);

/// The names of the entries of `folder` (the current one where empty), as
/// names of this host are given; none where it cannot be listed.
std::vector<std::string> FolderEntries(const std::string& folder);

/// The user's home folder, where the system names one.
std::optional<std::string> HomeDirectory();

/// Makes directory `path` and every missing one above it, as mkdir -p does;
/// one that exists already is left as it is. Fails with the file message of
/// the first directory that cannot be made, naming it. Returns the ones it
/// made, outermost first.
std::vector<std::string> MakeDirectories(const std::string& path);

/// Removes each of `made` that is still empty, innermost first (the folders
/// `MakeDirectories` made): a failed run leaves none of its own behind.
void RemoveEmptyDirectories(const std::vector<std::string>& made);

/// The file that `path` finally names: while it is a symbolic link, the
/// link's target, a relative one taken from the link's directory. A name that
/// is no link, or a link to nothing, comes back as it is, and so does a link
/// whose text names nothing though the system opens it (/proc/self/fd/1 on a
/// pipe). On Windows links are not followed.
std::string FinalTarget(const std::string& path);

/// Fails as a file made at `path` would, naming it ("Invalid filename"),
/// where its folder does not exist or is no folder; passes where it is one,
/// or cannot be looked at.
void FailWhereFolderIsMissing(const std::string& path);

/// Whether `path`, a name no one chose for a device, names one all the
/// same: on Windows NUL, CON, AUX, PRN, COM1-9 and LPT1-9, in any folder
/// and with any extension. False elsewhere.
bool NamesADevice(const std::string& path);

/// Whether a part of `path`, the last one or a folder's, is a symbolic
/// link. False on Windows, where links are not followed.
bool ReachesThroughLink(const std::string& path);

/// `path` as a POSIX system takes it. A name holding a NUL byte fails with
/// "Invalid filename": the system would see only the part before it. (On
/// Windows, names go through `WideName`.)
const char* NativePath(const std::string& path);

#endif  // PLENKART_PLATFORM_PATH_H_
