#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/path.h"

const char kPathSeparator = '/';

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && path.back() == '/';
}

std::string DirectoryPrefix(const std::string& path) {
  return path.substr(0, FileNameStart(path));
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      const int error = errno;
      throw Failure(FileErrorMessage(error, "."), "",
                    error == ENOENT
                        ? "the current directory was deleted"
                        : "the current directory: " + SystemErrorText(error));
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string JoinNames(std::string_view directory, std::string_view name) {
  return std::string(directory).append(name);
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string AbsoluteName(const std::string& path) {
  return IsAbsolutePath(path) ? path : CurrentDirectory() + '/' + path;
}

std::string NameForBuildTools(const std::string& path) { return path; }

std::string ResolvedName(const std::string& path) {
  const std::string folder = DirectoryPrefix(path);
  char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (resolved == nullptr) return AbsoluteName(path);
  std::string name = resolved;
  std::free(resolved);
  const std::string last = path.substr(folder.size());
  if (last.empty()) return name;
  if (name != "/") name += '/';
  return name + last;
}

std::string NameAsBuildToolsResolveIt(const std::string& path) {
  // A ".." after the first part, where text and system can differ.
  bool after_part = false, shortened = false;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part == ".." && after_part) shortened = true;
    if (!part.empty() && part != "." && part != "..") after_part = true;
    start = end + 1;
  }
  if (!shortened) return path;
  const std::string folder = DirectoryPrefix(path);
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return path;  // no such folder: as it is
  std::string name = resolved;
  std::free(resolved);
  if (name != "/") name += '/';
  name += path.substr(folder.size());
  if (IsAbsolutePath(path)) return name;
  // Relative again, from the current directory as the system has it.
  char* current = realpath(".", nullptr);
  if (current == nullptr) return path;
  const std::string here = std::string(current) + (current[1] ? "/" : "");
  std::free(current);
  std::size_t common = 0;
  for (std::size_t i = 0; i < here.size() && i < name.size(); ++i) {
    if (here[i] != name[i]) break;
    if (here[i] == '/') common = i + 1;
  }
  std::string relative;
  for (std::size_t i = common; i < here.size(); ++i) {
    if (here[i] == '/') relative += "../";
  }
  return relative + name.substr(common);
}

std::string NameForConsole(const std::string& name) { return name; }

bool TextIsUtf8(std::string_view text) { return TextInUtf8(text).has_value(); }

// Names are bytes here.
std::string NameAsTheFileReads(std::string_view name, bool) {
  return std::string(name);
}

std::optional<std::string> TextInUtf8(std::string_view text) {
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing past
  // U+10FFFF.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    unsigned low = 0x80, high = 0xBF;  // of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
        return std::nullopt;
      }
    }
    i += length;
  }
  return std::string(text);
}

std::size_t DriveLength(std::string_view) { return 0; }

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The entry of `directory` named `name` in another case, where one is.
std::optional<std::string> EntryInOtherCase(const std::string& directory,
                                            const std::string& name) {
  const std::string wanted = LowerCase(name);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name != name && LowerCase(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

// Part by part: each that names nothing is looked for in another case.
std::optional<std::string> NameInOtherCase(const std::string& path) {
  std::string mended;
  bool changed = false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    struct stat st;
    if (!part.empty() && lstat((mended + part).c_str(), &st) != 0) {
      const std::optional<std::string> other = EntryInOtherCase(mended, part);
      if (!other) return std::nullopt;
      mended += *other;
      changed = true;
    } else {
      mended += part;
    }
    if (end == path.size()) break;
    mended += '/';
    start = end + 1;
  }
  if (!changed) return std::nullopt;
  return mended;
}

std::optional<std::string> WhyNoFile(const std::string& path) {
  struct stat st;
  if (path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0) {
    return std::nullopt;
  }
  return SystemErrorText(path.find('\0') == std::string::npos ? errno
                                                              : ENOENT);
}

// Part by part: each as its folder lists it, the exact name first.
std::optional<std::string> SpellingOnDisk(const std::string& path) {
  std::string spelled;
  bool changed = false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") {
      spelled += part;
    } else {
      DIR* dir = opendir(spelled.empty() ? "." : spelled.c_str());
      if (dir == nullptr) return std::nullopt;
      std::optional<std::string> found;
      const std::string wanted = LowerCase(part);
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name == part) {
          found = part;
          break;
        }
        if (!found && LowerCase(entry->d_name) == wanted) found = entry->d_name;
      }
      closedir(dir);
      if (!found) return std::nullopt;
      changed = changed || *found != part;
      spelled += *found;
    }
    if (end == path.size()) break;
    spelled += '/';
    start = end + 1;
  }
  if (!changed) return std::nullopt;
  return spelled;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

std::optional<std::string> HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::string(home);
}

std::vector<std::string> MakeDirectories(const std::string& path) {
  std::vector<std::string> made;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st;
    if (mkdir(NativePath(part), 0777) == 0) {
      made.push_back(part);
    } else if (errno != EEXIST) {
      RemoveEmptyDirectories(made);
      ThrowLastError(part);
    }
    if (stat(part.c_str(), &st) != 0) ThrowLastError(part);
    if (!S_ISDIR(st.st_mode)) ThrowFileError(ENOTDIR, part);
    if (end == std::string::npos) return made;
  }
}

void RemoveEmptyDirectories(const std::vector<std::string>& made) {
  const int error = errno;
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    rmdir(folder->c_str());
  }
  errno = error;
}

namespace {

// The name of the file `fd` holds, as the kernel resolved it: absolute, or
// none where it names no file of a folder (a pipe, a file removed).
std::optional<std::string> NameOfHeld(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buffer(256);
  ssize_t n;
  while ((n = readlink(link.c_str(), buffer.data(), buffer.size())) ==
         static_cast<ssize_t>(buffer.size())) {
    buffer.resize(buffer.size() * 2);
  }
  if (n <= 0 || buffer[0] != '/') return std::nullopt;
  std::string name(buffer.data(), static_cast<std::size_t>(n));
  struct stat named, held;
  if (lstat(name.c_str(), &named) != 0 || fstat(fd, &held) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return std::nullopt;
  }
  return name;
}

// Whether the system lets this user follow the link `link` holds, which
// stands in the folder `folder` holds: in a sticky folder open to all, only
// a link of the user's own or of the folder's owner (fs.protected_symlinks,
// as Debian and most systems have it).
bool MayFollow(int folder, int link) {
  struct stat dir, st;
  if (fstat(folder, &dir) != 0 || fstatat(link, "", &st, AT_EMPTY_PATH) != 0) {
    return false;
  }
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// Closes a descriptor when it goes.
struct Held {
  int fd;
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// Where the name leads is decided by what the kernel did when it opened
// it: a link the kernel refuses to follow is a refusal, whatever the name
// is a moment later, and a path read from a link is written only where the
// link itself, held open, is one the kernel follows.
std::string FinalTarget(const std::string& path) {
  std::string target = path;
  // As many links as the system itself follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    const Held followed{open(NativePath(target), O_PATH | O_CLOEXEC)};
    if (followed.fd < 0 && errno != ENOENT && errno != ENOTDIR) {
      ThrowLastError(path);  // refused: another's link, a loop, a folder
    }
    const std::string directory = DirectoryPrefix(target);
    const Held folder{open(directory.empty() ? "." : directory.c_str(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return target;  // no folder: making it fails
    const std::string name = target.substr(directory.size());
    const Held itself{name.empty() ? -1
                                   : openat(folder.fd, name.c_str(),
                                            O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st;
    if (itself.fd < 0 || fstatat(itself.fd, "", &st, AT_EMPTY_PATH) != 0 ||
        !S_ISLNK(st.st_mode)) {
      return target;  // no link: the name is the file's
    }
    if (followed.fd >= 0) {
      // An existing file: the one the kernel reached. One that no name
      // reaches (/proc/self/fd/1 on a pipe) is reached by this one.
      return NameOfHeld(followed.fd).value_or(target);
    }
    // A link to nothing: its own text names the file to make, where the
    // system lets this user follow it.
    if (!MayFollow(folder.fd, itself.fd)) ThrowFileError(EACCES, path);
    std::vector<char> buffer(std::max<std::size_t>(st.st_size, 255) + 1);
    ssize_t n;
    while ((n = readlinkat(itself.fd, "", buffer.data(), buffer.size())) ==
           static_cast<ssize_t>(buffer.size())) {
      buffer.resize(buffer.size() * 2);
    }
    if (n <= 0) ThrowLastError(path);
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : directory + link;
  }
  ThrowFileError(ELOOP, path);
}

void FailWhereFolderIsMissing(const std::string& path) {
  const std::string folder = DirectoryPrefix(path);
  struct stat st;
  if (folder.empty() || folder.find('\0') != std::string::npos) return;
  if (stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) ThrowFileError(ENOTDIR, path);
  } else if (errno == ENOENT || errno == ENOTDIR) {
    ThrowLastError(path);
  }
}

bool NamesADevice(const std::string&) { return false; }

bool ReachesThroughLink(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    struct stat st;
    if (lstat(path.substr(0, end).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return true;
    }
    if (end == std::string::npos) return false;
  }
}

const char* NativePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) ThrowFileError(ENOTDIR, path);
  return path.c_str();
}
