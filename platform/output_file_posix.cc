#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/full_disk_seam.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/path.h"
#include "platform/scratch_file.h"

namespace {

bool unnamed_allowed = true;
bool exchange_allowed = true;

// Bytes written before their write-back is started, where it is started
// early.
constexpr std::uint64_t kWriteBackChunk = std::uint64_t{8} << 20;

// ext4 writes back a file renamed over an earlier one within the rename
// (so that a power cut leaves the earlier file or the new one, not zeros);
// started while the file is written instead, that work overlaps the rest of
// the run and leaves the rename short. Elsewhere the system writes back
// later, after the run, and starting it early would only cost the run time.
bool WritesBackOnReplace(int fd) {
  constexpr long kExt4 = 0xEF53;  // the magic of ext2, ext3 and ext4
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && fs.f_type == kExt4;
}

// The fewest zero bytes in a row left as a hole. A hole splits the file's
// extents where a file system keeps them, and freeing a file of many
// extents is slow: ext4 took 1.1 s to let go of a 350 MB sheet with 10,500
// holes of a block each, which the next run replacing it waited for. In
// memory (tmpfs) a hole is a page not taken, and a block is enough.
std::size_t LeastHole(int fd) {
  constexpr long kTmpfs = 0x01021994;
  struct statfs fs;
  if (fstatfs(fd, &fs) == 0 && fs.f_type == kTmpfs) return 4096;
  return std::size_t{32} << 10;
}

// Starts writing `length` bytes from `offset` back without waiting for them
// (0: to the end of the file).
void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Whether the file of `fd` has the permission bits `mode`; errno stays.
bool HasMode(int fd, mode_t mode) {
  const int error = errno;
  struct stat st;
  const bool has = fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode;
  errno = error;
  return has;
}

// A path descriptor holds a file without opening it for real, so that no
// rename over it frees its blocks; -1 where none can be had, and the rename
// frees them itself.
int HoldFile(const std::string& path) {
#ifdef O_PATH
  return open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
#else
  (void)path;
  return -1;
#endif
}

constexpr char kPrefix[] = ".plenkart-";
constexpr char kSuffix[] = ".tmp";

std::string FreshTemporaryName(const std::string& directory) {
  static unsigned counter = 0;
  return directory + kPrefix + std::to_string(getpid()) + "-" +
         std::to_string(counter++) + kSuffix;
}

// Whether `name` is one of the tool's own: ".plenkart-", then the maker's
// number, "-", and ".tmp" at the end.
bool IsToolsOwn(std::string_view name) {
  constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
  constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;
  if (name.size() <= kPrefixSize + kSuffixSize || name.rfind(kPrefix, 0) ||
      name.substr(name.size() - kSuffixSize) != kSuffix) {
    return false;
  }
  std::size_t at = kPrefixSize;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  return at > kPrefixSize && name[at] == '-';
}

// A run holds a lock (a BSD flock, as systemd-tmpfiles honours) on every
// file of its own from the moment it makes it until its commit ends; one
// that was killed, or lost its machine, holds none on what it left. So a
// file of the tool's own that no live run holds is a leftover, whatever
// process made it and in whatever PID namespace.
bool HeldByALiveRun(int directory, const char* name) {
  const int fd =
      openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // not ours to judge: left alone
  struct stat st;
  const bool held = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A file without a name in `directory`, or -1 where the system or the file
// system does not make one. Linking it to a name later goes through
// /proc/self/fd, which needs no privilege, so without /proc there is none.
int CreateUnnamed(const std::string& directory) {
#ifdef O_TMPFILE
  static const bool proc_fd = access("/proc/self/fd", X_OK) == 0;
  if (!unnamed_allowed || !proc_fd) return -1;
  const std::string where = directory.empty() ? "." : directory;
  // The mode applies, with the umask, as for a plain create.
  return open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)directory;
  return -1;
#endif
}

// Takes the lock that marks a file of the tool's own as a live run's.
void HoldAsOurs(int fd) {
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
}

// Removes a registered temporary and forgets it, as one step for an
// interrupt.
void RemoveTemporary(const std::string& temp_path) {
  const DeferInterrupts deferred;
  unlink(temp_path.c_str());
  ForgetTemporary(temp_path);
}

// Trades the names of two files; false where the system or the file system
// cannot (errno then says why).
bool Exchange(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  if (!exchange_allowed) {
    errno = EINVAL;
    return false;
  }
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) ==
         0;
#else
  (void)a, (void)b;
  errno = ENOSYS;
  return false;
#endif
}

bool CannotExchange(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// Another run that commits into the same directory at the same time (an IDE
// and a terminal) waits for this one: the files of each commit are put in
// place together, not interleaved with the other's. The lock goes with the
// process, however it ends.
class CommitLock {
 public:
  explicit CommitLock(const std::string& directory)
      : fd_(open(directory.empty() ? "." : directory.c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~CommitLock() {
    if (fd_ >= 0) close(fd_);
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

 private:
  int fd_;
};

// A run's leftovers go with the next run that writes into the same folder,
// once per folder (known by what it is, however it is named, and by when it
// was made, since a folder's number may be given again to a new one), under
// the folder's commit lock, so that no commit is under way there meanwhile.
void RemoveLeftoversIn(const std::string& directory) {
  const char* name = directory.empty() ? "." : directory.c_str();
  struct statx st;
  if (statx(AT_FDCWD, name, 0, STATX_INO | STATX_BTIME, &st) != 0) return;
  const auto when = (st.stx_mask & STATX_BTIME)
                        ? std::uint64_t(st.stx_btime.tv_sec) * 1000000000 +
                              st.stx_btime.tv_nsec
                        : 0;
  static std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>
      cleaned;
  const std::uint64_t device =
      (std::uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
  if (!cleaned.insert({device, st.stx_ino, when}).second) return;
  const CommitLock lock(directory);
  DIR* dir = opendir(name);
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (IsToolsOwn(entry->d_name) &&
        !HeldByALiveRun(dirfd(dir), entry->d_name)) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Creates a new named temporary in `directory` with the permissions a plain
// create would give, so the umask applies; held as a live run's from the
// first moment, under the folder's commit lock, so that no sweep takes it
// for a leftover.
int CreateNamed(const std::string& directory, std::string* temp_path) {
  const CommitLock lock(directory);
  for (;;) {
    *temp_path = FreshTemporaryName(directory);
    const int fd =
        open(temp_path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    HoldAsOurs(fd);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

void AllowUnnamedTemporaries(bool allowed) { unnamed_allowed = allowed; }

void OutputFile::CommitTogether(const std::vector<CommitItem>& items,
                                const OnSameFile& on_same) {
  std::vector<OutputFile*> files;
  std::vector<OutputFile*> list;  // the record first
  std::vector<const OutputFile*> kept_when_same;
  for (const CommitPart part : {CommitPart::kRecord, CommitPart::kOutput}) {
    for (const CommitItem& item : items) {
      if (item.part != part || item.file == nullptr) continue;
      list.push_back(item.file);
      if (item.kept_when_same) kept_when_same.push_back(item.file);
    }
  }
  for (OutputFile* file : list) {
    if (!file->through_) files.push_back(file);
  }
  StartCommitSteps();
  {
    // The outputs' directory: the last file's, the one a build looks at.
    const CommitLock lock(files.empty() ? std::string()
                                        : DirectoryPrefix(files.back()->path_));
    const DeferInterrupts deferred;
    for (OutputFile* file : files) file->EndAtItsSize();
    std::erase_if(files, [&](const OutputFile* file) {
      return std::find(kept_when_same.begin(), kept_when_same.end(), file) !=
                 kept_when_same.end() &&
             file->TargetHoldsTheBytes();
    });
    for (OutputFile* file : files) file->Name();
    for (const OutputFile* file : files) file->CheckReplaceable();
    const auto item_of = [&](const OutputFile* file) {
      return static_cast<std::size_t>(std::find_if(items.begin(), items.end(),
                                                   [&](const CommitItem& item) {
                                                     return item.file == file;
                                                   }) -
                                      items.begin());
    };
    std::size_t placed = 0;
    try {
      for (; placed < files.size(); ++placed) {
        // Names that were new are compared by the files they now name.
        for (std::size_t earlier = 0; earlier < placed; ++earlier) {
          if (!files[placed]->TargetIs(*files[earlier])) continue;
          if (on_same) on_same(item_of(files[placed]), item_of(files[earlier]));
          throw Failure("Output " + files[placed]->path_ + " is " +
                            files[earlier]->path_ + " !",
                        files[placed]->path_,
                        "one file under two names: name another file");
        }
        files[placed]->PutInPlace();
      }
    } catch (...) {
      while (placed > 0) files[--placed]->TakeBack();
      throw;
    }
    for (OutputFile* file : files) file->Finish();
    for (OutputFile* file : files) file->LetGoOfEarlier();
  }
  // A device or a pipe takes the bytes as they come and cannot take them
  // back: it is written once everything else is in place.
  for (OutputFile* file : list) {
    if (file != nullptr && file->through_) file->WriteThrough();
  }
}

void AllowExchangedNames(bool allowed) { exchange_allowed = allowed; }

void OutputFile::WriteBytes(const unsigned char* in, std::size_t size) {
  while (size > 0) {
    const std::size_t chunk = WritableNow(size);
    if (chunk == 0) ThrowFileError(ENOSPC, path_);
    const ssize_t n = write(Fd(handle_), in, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLastError(through_ ? ScratchFolder() : path_);
    }
    if (n == 0) ThrowFileError(ENOSPC, path_);
    CountWritten(static_cast<std::size_t>(n));
    in += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
    ends_in_hole_ = false;
  }
}

void OutputFile::EndAtItsSize() {
  if (!ends_in_hole_) return;
  if (ftruncate(Fd(handle_), static_cast<off_t>(written_)) != 0) {
    ThrowLastError(through_ ? ScratchFolder() : path_);
  }
  ends_in_hole_ = false;
}

bool OutputFile::TargetHoldsTheBytes() const {
  const int fd = Fd(handle_);
  const int target =
      open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (target < 0) return false;
  struct stat st;
  bool same = fstat(target, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) == written_;
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<char> ours(kChunk), theirs(kChunk);
  for (std::uint64_t offset = 0; same && offset < written_;) {
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunk, written_ - offset));
    const ssize_t a = pread(fd, ours.data(), want, static_cast<off_t>(offset));
    const ssize_t b =
        pread(target, theirs.data(), want, static_cast<off_t>(offset));
    same = a > 0 && a == b &&
           std::equal(ours.begin(), ours.begin() + a, theirs.begin());
    offset += static_cast<std::uint64_t>(std::max<ssize_t>(a, 0));
  }
  close(target);
  return same;
}

// Through symbolic links: the link stays, and the file it names is replaced.
OutputFile::OutputFile(std::string path) : path_(FinalTarget(path)) {
  struct stat target;
  const bool exists = stat(NativePath(path_), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) ThrowFileError(EISDIR, path_);
    if (access(path_.c_str(), W_OK) != 0) ThrowLastError(path_);
    through_ = !S_ISREG(target.st_mode);
  }
  if (through_) {
    // The bytes wait in a scratch file for a target which is no regular
    // file.
    handle_ = OpenScratchHandle();
    if (Fd(handle_) < 0) ThrowLastError(ScratchFolder());
    least_hole_ = LeastHole(Fd(handle_));
    return;
  }
  const std::string directory = DirectoryPrefix(path_);
  RemoveLeftoversIn(directory);
  handle_ = CreateUnnamed(directory);
  HoldAsOurs(Fd(handle_));
  vanishes_ = Fd(handle_) >= 0;
  if (!vanishes_) {
    // Any failure here is met again, with its own message, by the named
    // create; a file system without unnamed files only takes this way.
    const DeferInterrupts deferred;
    handle_ = CreateNamed(directory, &temp_path_);
    if (Fd(handle_) < 0) {
      temp_path_.clear();
      ThrowLastError(path_);
    }
    RegisterTemporary(temp_path_);
  }
  writes_back_early_ = exists && WritesBackOnReplace(Fd(handle_));
  least_hole_ = LeastHole(Fd(handle_));
  // A replaced file keeps its permission bits, as truncating it would. A
  // file system that cannot change them (FAT through FUSE) may give them
  // already.
  if (exists && fchmod(Fd(handle_), target.st_mode & 07777) != 0 &&
      !HasMode(Fd(handle_), target.st_mode & 07777)) {
    const int error = errno;
    close(Fd(handle_));
    handle_ = -1;
    if (!temp_path_.empty()) {
      RemoveTemporary(temp_path_);
      temp_path_.clear();
    }
    ThrowFileError(error, path_);
  }
}

OutputFile::~OutputFile() {
  if (Fd(handle_) >= 0) close(Fd(handle_));
  LetGoOfEarlier();
  if (!temp_path_.empty()) RemoveTemporary(temp_path_);
}

namespace {

// Blocks of zeros at this alignment are left as holes: a file system's
// block, the least it can leave unstored.
constexpr std::size_t kHoleBlock = 4096;

bool AllZero(const unsigned char* bytes, std::size_t size) {
  return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0;
}

}  // namespace

// The bytes go out as they come, but aligned blocks of zeros (the black of
// a sheet, its gaps), enough of them in a row, are passed over, so that the
// file system keeps a hole there, which reads back as the zeros: nothing
// stored, no page of the cache taken.
void OutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  const auto zero_block_at = [&](std::size_t at) {
    return (written_ + at) % kHoleBlock == 0 && size - at >= kHoleBlock &&
           AllZero(in + at, kHoleBlock);
  };
  while (size > 0) {
    // The bytes up to the next run of zero blocks long enough for a hole,
    // shorter runs among them, written in one go; then the run passed over.
    std::size_t data_bytes = 0;
    std::size_t hole = 0;
    while (data_bytes < size) {
      if (zero_block_at(data_bytes)) {
        while (data_bytes + hole < size && zero_block_at(data_bytes + hole)) {
          hole += kHoleBlock;
        }
        if (hole >= least_hole_) break;
        data_bytes += hole;
        hole = 0;
        continue;
      }
      const std::size_t to_boundary =
          kHoleBlock - (written_ + data_bytes) % kHoleBlock;
      data_bytes = std::min(size, data_bytes + to_boundary);
    }
    WriteBytes(in, data_bytes);
    in += data_bytes;
    size -= data_bytes;
    if (hole > 0) {
      if (lseek(Fd(handle_), static_cast<off_t>(hole), SEEK_CUR) < 0) {
        ThrowLastError(through_ ? ScratchFolder() : path_);
      }
      written_ += hole;
      ends_in_hole_ = true;
      in += hole;
      size -= hole;
    }
  }
  if (writes_back_early_ && written_ - written_back_ >= kWriteBackChunk) {
    StartWriteBack(Fd(handle_), written_back_, written_ - written_back_);
    written_back_ = written_;
  }
}

void OutputFile::Name() {
  EndAtItsSize();
  const int fd = Fd(handle_);
  if (writes_back_early_) StartWriteBack(fd, written_back_, 0);
  if (vanishes_) {
    vanishes_ = false;
    const std::string directory = DirectoryPrefix(path_);
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
    for (;;) {
      temp_path_ = FreshTemporaryName(directory);
      if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, temp_path_.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      if (errno != EEXIST) {
        temp_path_.clear();
        ThrowLastError(path_);
      }
    }
    RegisterTemporary(temp_path_);
  }
  handle_ = -1;
  // The lock that marks it as ours stays with a second descriptor until the
  // commit ends.
  lock_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (close(fd) != 0) ThrowLastError(path_);
  earlier_ = HoldFile(path_);
}

// A rename over a file is refused where the directory is sticky (as /tmp
// and shared folders are) and neither the file nor the directory is the
// process's own, and where the file is immutable or append-only. Found
// before the first file moves, a refusal changes nothing.
void OutputFile::CheckReplaceable() const {
  struct statx target;
  if (statx(AT_FDCWD, path_.c_str(), AT_SYMLINK_NOFOLLOW,
            STATX_UID | STATX_MODE, &target) != 0) {
    return;  // nothing to replace
  }
  if (target.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND) &
      target.stx_attributes_mask) {
    ThrowFileError(EPERM, path_);
  }
  const std::string directory = DirectoryPrefix(path_);
  struct stat dir;
  if (stat(directory.empty() ? "." : directory.c_str(), &dir) != 0) return;
  const uid_t user = geteuid();
  if ((dir.st_mode & S_ISVTX) && user != 0 && target.stx_uid != user &&
      dir.st_uid != user) {
    ThrowFileError(EPERM, path_);
  }
}

bool OutputFile::TargetIs(const OutputFile& placed) const {
  struct stat target, file;
  return stat(path_.c_str(), &target) == 0 &&
         fstat(Fd(placed.lock_), &file) == 0 && target.st_dev == file.st_dev &&
         target.st_ino == file.st_ino;
}

// An earlier file trades names with the new one, so that it can be brought
// back as long as the commit has not ended. Where the file system cannot
// trade names (FAT, NFS), the earlier file is kept under a name of the
// tool's own, by a second link where it takes one and moved there
// otherwise, and the new file is renamed into place.
void OutputFile::PutInPlace() {
  if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
  struct stat st;
  if (lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (Exchange(temp_path_, path_)) {
      exchanged_ = placed_ = true;
      return;
    }
    if (!CannotExchange(errno)) ThrowLastError(path_);
    const std::string aside = FreshTemporaryName(DirectoryPrefix(path_));
    if (link(path_.c_str(), aside.c_str()) != 0 &&
        rename(path_.c_str(), aside.c_str()) != 0) {
      ThrowLastError(path_);
    }
    aside_path_ = aside;
  }
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    if (!aside_path_.empty()) rename(aside_path_.c_str(), path_.c_str());
    aside_path_.clear();
    ThrowFileError(error, path_);
  }
  placed_ = true;
}

void OutputFile::TakeBack() {
  if (!placed_) return;
  if (exchanged_) {
    Exchange(temp_path_, path_);
  } else if (!aside_path_.empty()) {
    rename(aside_path_.c_str(), path_.c_str());
    aside_path_.clear();
  } else {
    rename(path_.c_str(), temp_path_.c_str());
  }
  placed_ = exchanged_ = false;
}

// The earlier file is removed under the temporary's name while it is still
// held, so that its blocks are freed only once every file is in place.
void OutputFile::Finish() {
  BeforeCommitStep();
  if (exchanged_) unlink(temp_path_.c_str());
  if (!aside_path_.empty()) unlink(aside_path_.c_str());
  aside_path_.clear();
  ForgetTemporary(temp_path_);
  temp_path_.clear();
}

void OutputFile::LetGoOfEarlier() {
  if (Fd(earlier_) >= 0) close(Fd(earlier_));
  earlier_ = -1;
  if (Fd(lock_) >= 0) close(Fd(lock_));
  lock_ = -1;
}

// Opened as a shell's redirection opens it: a FIFO waits for its reader.
void OutputFile::WriteThrough() {
  EndAtItsSize();
  const int from = Fd(handle_);
  const int to = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (to < 0) ThrowLastError(path_);
  char buffer[64 * 1024];
  bool failed = lseek(from, 0, SEEK_SET) != 0;
  int error = errno;
  for (ssize_t n; !failed && (n = read(from, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      error = errno;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = true;
        error = w == 0 ? ENOSPC : errno;
        break;
      }
      done += w;
    }
  }
  close(to);
  if (failed) ThrowFileError(error, path_);
}
