#ifndef PLENKART_PLATFORM_FILE_IDENTITY_H_
#define PLENKART_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <string>

/// A file itself, whatever name it is reached by: its device and inode, or
/// on Windows its volume and file ID.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

/// The file or folder `path` names, after following links; none where it
/// names nothing the system lets this process look at.
std::optional<FileId> ExistingFileId(const std::string& path);

/// What a name stands for on the file system, to tell whether two names are
/// one file however they are written (links, "..", case where the file
/// system ignores it). A file that exists is known by itself, after
/// following links. A name that names nothing yet is known by its directory,
/// found the same way, and the last part of the name as the file system
/// compares names.
class FileIdentity {
 public:
  /// None where neither the file nor its directory can be looked at.
  static std::optional<FileIdentity> Of(const std::string& path);

  bool operator==(const FileIdentity&) const = default;
  /// Whether this is an existing file, and that one.
  bool Is(const FileId& file) const { return name_.empty() && id_ == file; }

 private:
  FileIdentity(FileId id, std::string name) : id_(id), name_(std::move(name)) {}

  FileId id_;         // of the directory, where `name_` is not empty
  std::string name_;  // where the file does not exist yet
};

#endif  // PLENKART_PLATFORM_FILE_IDENTITY_H_
