#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

std::string FinalTarget(const std::string& path) {
  std::string target = path;
  // As many links as the system itself follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(NativePath(target), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return target;
    }
    // Some file systems give a link no size: grow until the target fits.
    std::vector<char> buffer(std::max<std::size_t>(st.st_size, 255) + 1);
    ssize_t n;
    while ((n = readlink(target.c_str(), buffer.data(), buffer.size())) ==
           static_cast<ssize_t>(buffer.size())) {
      buffer.resize(buffer.size() * 2);
    }
    if (n < 0) ThrowLastError(path);
    // Whether the system lets this user follow the link, asked of the
    // system itself: in a sticky folder open to all, it refuses a link of
    // another user (fs.protected_symlinks), as it would for any program.
    const int probe = open(target.c_str(), O_PATH | O_CLOEXEC);
    if (probe >= 0) {
      close(probe);
    } else if (errno == EACCES || errno == EPERM) {
      ThrowLastError(path);
    }
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    std::string next =
        link.front() == '/' ? link : DirectoryPrefix(target) + link;
    // A link whose text names nothing, though the system opens what it
    // stands for, is one of those the system resolves by other means
    // (/proc/self/fd/1 reads "pipe:[N]"): it is the name to use.
    if (lstat(next.c_str(), &st) != 0 && stat(target.c_str(), &st) == 0) {
      return target;
    }
    target = std::move(next);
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
