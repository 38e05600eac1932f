#ifndef PLENKART_PLATFORM_FILE_IDENTITY_H_
#define PLENKART_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <string>

/// What a name stands for on the file system, to tell whether two names are
/// one file however they are written (links, "..", case where the file
/// system ignores it). A file that exists is known by itself: its device and
/// inode, or on Windows its volume and file ID, after following links. A
/// name that names nothing yet is known by its directory, found the same
/// way, and the last part of the name as the file system compares names.
class FileIdentity {
 public:
  /// None where neither the file nor its directory can be looked at.
  static std::optional<FileIdentity> Of(const std::string& path);
  /// An open file's, from what the system says of it.
  static FileIdentity OfFile(std::uint64_t volume, std::uint64_t file) {
    return FileIdentity(volume, file, std::string());
  }

  bool operator==(const FileIdentity&) const = default;

 private:
  FileIdentity(std::uint64_t volume, std::uint64_t file, std::string name)
      : volume_(volume), file_(file), name_(std::move(name)) {}

  std::uint64_t volume_;
  std::uint64_t file_;  // of the directory, where `name_` is not empty
  std::string name_;    // where the file does not exist yet
};

#endif  // PLENKART_PLATFORM_FILE_IDENTITY_H_
