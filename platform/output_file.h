#ifndef PLENKART_PLATFORM_OUTPUT_FILE_H_
#define PLENKART_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

/// A file written in full or not at all: the bytes go to a temporary file in
/// the target's directory, which a commit puts in the target's place.
/// Destroyed without a commit, or interrupted by a signal, it leaves nothing
/// and the target stays as it was. Where the file system allows, the
/// temporary has no name until the commit, so even a killed process leaves
/// nothing behind. A target that is a symbolic link is written through: the
/// file the link finally names is the one replaced. A file with several hard
/// links is replaced by a new one under this name alone.
class OutputFile {
 public:
  /// Fails with "File access denied" when the target is a directory or a file
  /// that may not be written, and with the file message of any error met
  /// creating the temporary.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Writes all `size` bytes; a full disk fails with "Disk full".
  void Write(const void* data, std::size_t size);

  /// Puts every file in its target's place, in the order given; a null one
  /// stands for a file not written. Everything
  /// that can fail on its own comes first; the renames follow one another
  /// with interrupts deferred, so that an interrupt sees all of the targets
  /// as they were or all of them new. Each rename is kept short: where the
  /// file system would write the new file back inside it, that has been
  /// started before, and the file it replaces stays open until all are done,
  /// so that no rename frees its blocks.
  static void CommitTogether(std::initializer_list<OutputFile*> files);

 private:
  // Closes the file, gives it its temporary name and holds the target it
  // replaces; called with interrupts deferred.
  void Name();
  // Renames the named temporary over the target.
  void PutInPlace();
  // Lets go of the replaced target, whose blocks the system may free now.
  void LetGoOfEarlier();

  std::string path_;
  std::string temp_path_;       // registered for interrupts while not empty
  std::intptr_t handle_ = -1;   // a file descriptor or a Windows HANDLE
  std::intptr_t earlier_ = -1;  // the replaced target, held while renaming
  std::string aside_path_;      // where it was moved, on Windows
  bool placed_ = false;         // the new file has the target's name
  // The temporary goes with the process until the commit: it has no name
  // yet, or on Windows it is marked for deletion.
  bool vanishes_ = false;
  // Where the file system writes a file renamed over an earlier one back
  // inside the rename, the write-back is started as the bytes come instead.
  bool writes_back_early_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t written_back_ = 0;  // bytes whose write-back has started
};

/// Test seam: whether temporaries may be made without a name where the file
/// system allows it (the default), or always get one at once.
void AllowUnnamedTemporaries(bool allowed);

#endif  // PLENKART_PLATFORM_OUTPUT_FILE_H_
