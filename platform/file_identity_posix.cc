#include <sys/stat.h>

#include "platform/failure.h"
#include "platform/file_identity.h"
#include "platform/path.h"

std::optional<FileId> ExistingFileId(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st;
  if (stat(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Names are compared byte for byte: the file systems Linux is used with
// tell names apart by their bytes.
std::optional<FileIdentity> FileIdentity::Of(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    return FileIdentity(FileId{st.st_dev, st.st_ino}, std::string());
  }
  // A link to nothing stands for the file it names.
  std::string target;
  try {
    target = FinalTarget(path);
  } catch (const Failure&) {
    return std::nullopt;  // links that loop, or that cannot be read
  }
  const std::string directory = DirectoryPrefix(target);
  const std::string name = target.substr(directory.size());
  if (name.empty() || stat(directory.empty() ? "." : directory.c_str(), &st)) {
    return std::nullopt;
  }
  return FileIdentity(FileId{st.st_dev, st.st_ino}, name);
}

bool FileIdentity::Is(const FileId& read_as, const std::string&) const {
  return name_.empty() && id_ == read_as;
}
