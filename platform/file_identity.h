#ifndef PLENKART_PLATFORM_FILE_IDENTITY_H_
#define PLENKART_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <string>

/// A file itself, whatever name it is reached by: its device and inode, or
/// on Windows its volume and file ID (128 bits on ReFS).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t file_high = 0;
  bool operator==(const FileId&) const = default;
};

/// The volume of an input's identity on Windows, where only the file's index
/// was taken: asking a volume for its serial number costs more than the rest
/// of reading a small cel under Wine, and the index is enough to tell a file
/// from the outputs but where the indices match.
inline constexpr std::uint64_t kVolumeNotAsked = ~std::uint64_t{0};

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
  /// Whether this is an existing file, and the one an input's handle read
  /// (`read_as`, the input named `read_name`).
  bool Is(const FileId& read_as, const std::string& read_name) const;

 private:
  FileIdentity(FileId id, std::string name, std::uint64_t index = 0)
      : id_(id), name_(std::move(name)), index_(index) {}

  FileId id_;         // of the directory, where `name_` is not empty
  std::string name_;  // where the file does not exist yet
  // On Windows, the file's index as an input's is taken, without its volume.
  std::uint64_t index_;
};

#endif  // PLENKART_PLATFORM_FILE_IDENTITY_H_
