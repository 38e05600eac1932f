#ifndef PLENKART_PLATFORM_OUTPUT_FILE_H_
#define PLENKART_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OutputFile;

/// How a file takes part in a commit: the outputs a build watches, placed
/// in the order given, or the record of what they were made from (the
/// dependency file), placed before them; on Windows the record is replaced
/// in one step with its earlier bytes kept aside.
enum class CommitPart { kRecord, kOutput };
struct CommitItem {
  CommitItem(OutputFile* file, CommitPart part = CommitPart::kOutput,
             bool kept_when_same = false)
      : file(file), part(part), kept_when_same(kept_when_same) {}
  OutputFile* file;  // null for a file not written
  CommitPart part;
  // A target that already holds the new bytes stays as it is, its time
  // and all, so that a build sees nothing changed.
  bool kept_when_same;
};

/// A file written in full or not at all: the bytes go to a temporary file in
/// the target's directory, which a commit puts in the target's place.
/// Destroyed without a commit, or interrupted by a signal, it leaves nothing
/// and the target stays as it was. Where the file system allows, the
/// temporary has no name until the commit, so even a killed process leaves
/// nothing behind. A target that is a symbolic link is written through: the
/// file the link finally names is the one replaced. A file with several hard
/// links is replaced by a new one under this name alone. A target that
/// exists and is no regular file (a device, a FIFO, a pipe) is never
/// replaced: the bytes are kept aside and written into it once the regular
/// files of the commit are in place.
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

  /// Puts every file in its target's place, the record first, then the
  /// outputs in the order given; a null one stands for a file not written,
  /// and one kept when the same whose target is a regular file holding the
  /// same bytes is left out (compared under the commit's lock, so that no
  /// other run's commit comes between).
  /// Everything that can be known to fail is checked before the first file
  /// moves; should a later step fail all the same, every file already placed is
  /// taken back, so that the targets are all new or all as they were. The steps
  /// follow one another with interrupts deferred. Each rename is kept short:
  /// where the file system would write the new file back inside it, that has
  /// been started before, and the file it replaces stays open until all are
  /// done, so that no rename frees its blocks. Targets that are written through
  /// come last. A file whose target turns out, as it is put in place, to be
  /// a file the commit placed already (one file under two new names, where
  /// the file system ignores case) is not placed: `on_same` is called with
  /// the two items' places in `items`, this one's first, and throws the
  /// failure that says so (a generic one is thrown without it).
  using OnSameFile = std::function<void(std::size_t, std::size_t)>;
  static void CommitTogether(const std::vector<CommitItem>& items,
                             const OnSameFile& on_same = nullptr);

  /// The name of the file replaced or written through: the target, after
  /// following symbolic links.
  const std::string& Target() const { return path_; }

 private:
  // Writes `size` bytes as they are, at the file's place.
  void WriteBytes(const unsigned char* in, std::size_t size);
  // A file whose last bytes were passed over as a hole gets its size.
  void EndAtItsSize();
  // Each called for every file of a commit before the next, in this order.
  // Closes the file, gives it its temporary name and holds the target it
  // replaces.
  void Name();
  // Whether the target is a regular file of exactly the bytes written.
  bool TargetHoldsTheBytes() const;
  // Fails where the system is known to refuse the step that puts the file in
  // place.
  void CheckReplaceable() const;
  // On POSIX: whether the target now is the file `placed` put in place.
  bool TargetIs(const OutputFile& placed) const;
  // Puts the file in the target's place, the earlier file kept where
  // `TakeBack` can bring it back.
  void PutInPlace();
  void TakeBack();
  // Every file is in place: removes what is left of the earlier one.
  void Finish();
  // Lets go of the replaced target, whose blocks the system may free now.
  void LetGoOfEarlier();
  // Copies the bytes kept aside into the target.
  void WriteThrough();
  // Windows: replaces the target in one step, its earlier bytes kept aside;
  // moves the earlier target aside.
  void ReplaceInOneStep();
  void MoveAside();
  void MoveTargetAside();  // on Windows

  std::string path_;
  std::string temp_path_;       // registered for interrupts while not empty
  std::intptr_t handle_ = -1;   // a file descriptor or a Windows HANDLE
  std::intptr_t earlier_ = -1;  // the replaced target, held while renaming
  std::intptr_t lock_ = -1;     // on POSIX: holds the temporary as a live run's
  // On Windows, a target written through (a device), opened as the file is
  // made, so that one that cannot be written fails before any commit.
  std::intptr_t device_ = -1;
  // Where the earlier target was kept while the new file took its place: on
  // Windows, and on POSIX where names cannot be traded.
  std::string aside_path_;
  // On Windows, where the earlier target stays when taking a step back
  // failed.
  std::string left_aside_;
  std::uint32_t attributes_ = 0;  // the earlier target's, on Windows
  // On Windows, `aside_path_` holds a copy of the target, which kept its
  // name, rather than the target itself.
  bool backup_ = false;
  bool placed_ = false;  // the new file has the target's name
  // The earlier file and the new one traded names: the earlier file has the
  // temporary's name until `Finish`.
  bool exchanged_ = false;
  // The target is no regular file: the temporary stands outside its
  // directory and is copied into it.
  bool through_ = false;
  // The temporary goes with the process until the commit: it has no name
  // yet, or on Windows it is marked for deletion.
  bool vanishes_ = false;
  // Where the file system writes a file renamed over an earlier one back
  // inside the rename, the write-back is started as the bytes come instead.
  bool writes_back_early_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t written_back_ = 0;  // bytes whose write-back has started
  bool ends_in_hole_ = false;       // on POSIX: the size is not yet set
  std::size_t least_hole_ = 4096;   // on POSIX: the fewest zeros left as one
};

/// Test seam: whether temporaries may be made without a name where the file
/// system allows it (the default), or always get one at once.
void AllowUnnamedTemporaries(bool allowed);

/// Test seam: whether files may trade names in a commit where the file
/// system allows it (the default), or never, as on a file system that
/// cannot.
void AllowExchangedNames(bool allowed);

/// Test seam: called with the number of each step of a commit that changes
/// the file system, counted from 1 in every commit, just before the step;
/// an error code it returns makes the step fail with it, 0 lets it go on.
/// Called with 0, its answer let go, as a commit begins, before it takes
/// the folder's lock. None by default.
using CommitStepHook = int (*)(int step);
void SetCommitStepHook(CommitStepHook hook);
/// For the hosts' commits: a commit begins (before its lock), and the
/// hook's answer for its next step (0 without a hook).
void StartCommitSteps();
int BeforeCommitStep();

#endif  // PLENKART_PLATFORM_OUTPUT_FILE_H_
