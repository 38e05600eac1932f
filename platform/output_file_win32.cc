#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <vector>

#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/full_disk_seam.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/path.h"
#include "platform/scratch_file.h"
#include "platform/wide_name_win32.h"

// The commit on Windows. A file cannot be renamed over an earlier one that
// another program holds, nor can the earlier one be brought back once a
// rename has replaced it; so each step keeps the way back open:
// 1. The dependency file is replaced in one step, its earlier bytes kept
//    under a name of the tool's own (a second link, or a copy) until the
//    commit ends.
// 2. Each earlier output is moved aside, and marked for deletion.
// 3. The new outputs take their names, the include file first and the image
//    last: an end between the two leaves no image beside the new include
//    file, and a build makes a missing target again.
// A step that fails takes every earlier step back. A process that ends
// between two steps leaves the earlier files, the new dependency file beside
// earlier outputs, or outputs missing, which a build makes again; the tool's
// own files it leaves go with the next run that writes into the directory.

namespace {

bool delete_pending_allowed = true;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A file marked for deletion goes when its last handle closes, a process
// that ends any way at all included; cleared, it stays.
bool MarkForDeletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info,
                                    sizeof info) != 0;
}

constexpr wchar_t kPrefix[] = L".plenkart-";

// A name in `directory` of this process's own: `.plenkart-PID-N` and the
// suffix. One already taken (by a process that had this process's ID before)
// is passed over by whoever makes the file.
std::string FreshName(const std::string& directory, const char* suffix) {
  static unsigned counter = 0;
  return directory + ".plenkart-" + std::to_string(GetCurrentProcessId()) +
         "-" + std::to_string(counter++) + suffix;
}

// A rename that another process stops for a moment: a file renamed over
// may not be open anywhere, and a second run checking which files it names,
// a virus scanner or an indexer opens files briefly. Tried again for about a
// second before the error stands.
bool MoveRetried(const std::wstring& from, const std::wstring& to,
                 DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD error = GetLastError();
    if (attempt == 50 ||
        (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      SetLastError(error);
      return false;
    }
    Sleep(20);
  }
}

// Whether `name` can be opened for deletion, which a holder that does not
// share it refuses; a holder that lets go soon (a scanner) is waited for.
bool DeletableRetried(const std::wstring& name) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE h = CreateFileW(
        name.c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    const DWORD error = GetLastError();
    if (attempt == 50 || error != ERROR_SHARING_VIOLATION) {
      SetLastError(error);
      return error != ERROR_SHARING_VIOLATION;
    }
    Sleep(20);
  }
}

bool Taken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Makes a file of a fresh `.old` name beside `path` with `make`, passing
// over names already taken; gives the name. Any other error fails.
template <typename Make>
std::string MadeUnderFreshName(const std::string& path, Make make) {
  for (;;) {
    std::string name = FreshName(DirectoryPrefix(path), ".old");
    if (make(WideName(name))) return name;
    const DWORD error = GetLastError();
    if (!Taken(error)) ThrowFileError(static_cast<int>(error), path);
  }
}

// Whether the process of that ID has ended, or never ran.
bool ProcessEnded(DWORD pid) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

// The process that made a file of the tool's own name, or 0 for another
// name.
DWORD MakerOf(const wchar_t* name) {
  const std::size_t prefix = std::wcslen(kPrefix);
  if (std::wcsncmp(name, kPrefix, prefix) != 0) return 0;
  DWORD pid = 0;
  const wchar_t* at = name + prefix;
  for (; *at >= L'0' && *at <= L'9'; ++at) {
    if (pid > 100000000) return 0;
    pid = pid * 10 + static_cast<DWORD>(*at - L'0');
  }
  if (at == name + prefix || *at != L'-') return 0;
  const std::wstring rest(at);
  const bool ours =
      rest.size() > 4 && (rest.ends_with(L".tmp") || rest.ends_with(L".old"));
  return ours ? pid : 0;
}

// The files of the tool's own names that a run left behind (killed, or its
// machine stopped), in `directory`: those of processes that no longer run,
// and those of this process's ID, which it has made none of yet. Once per
// directory, before this process makes any there. A file another process
// still holds for deletion cannot be opened and stays.
void RemoveLeftoversIn(const std::string& directory) {
  // Folders known by what they are, however they are named (".", a
  // trailing backslash, another case, another drive mapped to them).
  static std::set<std::pair<std::uint64_t, std::uint64_t>> cleaned;
  const std::optional<FileId> id = ExistingFileId(directory);
  if (!id || !cleaned.insert({id->volume, id->file}).second) return;
  const std::wstring folder = WideName(directory.empty() ? "." : directory);
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
    pattern += L'\\';
  }
  const std::wstring base = pattern;
  pattern += L".plenkart-*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD maker = MakerOf(found.cFileName);
    if (maker != 0 && (maker == GetCurrentProcessId() || ProcessEnded(maker))) {
      const std::wstring name = base + found.cFileName;
      SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(name.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Two runs that commit into one folder at once (an IDE and a terminal): the
// second waits for the first, whose files it then replaces, so that every
// file is one run's. A mutex named after the image's folder as the system
// knows it (its volume and file ID), however a run names it (another drive
// mapped to it, a short name, the \\?\ form); the system lets go of it
// however the process ends.
class CommitLock {
 public:
  explicit CommitLock(const std::string& path) {
    std::wstring key;
    if (const std::optional<FileId> folder =
            ExistingFileId(DirectoryPrefix(path))) {
      key = std::to_wstring(folder->volume) + L":" +
            std::to_wstring(folder->file);
    } else {
      // Upper-cased as file systems compare names, by kernel32 alone: the
      // user interface's library costs a run a tenth of a second to load
      // under Wine.
      const std::wstring full = FullName(DecodedName(path));
      key = full;
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(),
                    static_cast<int>(full.size()), key.data(),
                    static_cast<int>(key.size()), nullptr, nullptr, 0);
    }
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const wchar_t c : key) {
      hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\plenkart-commit-%016llx",
             static_cast<unsigned long long>(hash));
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (mutex_ != nullptr) WaitForSingleObject(mutex_, INFINITE);
  }
  ~CommitLock() {
    if (mutex_ != nullptr) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace

void AllowUnnamedTemporaries(bool allowed) { delete_pending_allowed = allowed; }

void AllowExchangedNames(bool) {}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  const std::wstring target = WideName(path_);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    ThrowFileError(ERROR_ACCESS_DENIED, path_);
  }
  // A device (NUL, CON) takes the bytes as they come.
  through_ = IsDeviceName(DecodedName(path_));
  if (through_) {
    const HANDLE device = CreateFileW(
        target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) ThrowLastError(path_);
    device_ = reinterpret_cast<std::intptr_t>(device);
    // Bytes waiting for a target that is no regular file.
    const HANDLE h = Handle(OpenScratchHandle());
    if (h == INVALID_HANDLE_VALUE) ThrowLastError(path_);
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return;
  }
  RemoveLeftoversIn(DirectoryPrefix(path_));
  const DeferInterrupts deferred;
  for (;;) {
    temp_path_ = FreshName(DirectoryPrefix(path_), ".tmp");
    // Deletable while open, so that an interrupt can remove it.
    const HANDLE h = CreateFileW(
        WideName(temp_path_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      RegisterTemporary(temp_path_);
      // Where the file system takes the mark, a killed process leaves
      // nothing; elsewhere the temporary is removed as before.
      vanishes_ = delete_pending_allowed && MarkForDeletion(h, true);
      return;
    }
    if (!Taken(GetLastError())) {
      temp_path_.clear();
      ThrowLastError(path_);
    }
  }
}

OutputFile::~OutputFile() {
  const DeferInterrupts deferred;
  if (handle_ != -1) CloseHandle(Handle(handle_));
  if (device_ != -1) CloseHandle(Handle(device_));
  if (temp_path_.empty()) return;
  DeleteFileW(WideName(temp_path_).c_str());
  ForgetTemporary(temp_path_);
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t chunk =
        std::min<std::size_t>(WritableNow(size), std::size_t{1} << 30);
    if (chunk == 0) ThrowFileError(ERROR_DISK_FULL, path_);
    DWORD written = 0;
    if (!WriteFile(Handle(handle_), in, static_cast<DWORD>(chunk), &written,
                   nullptr)) {
      ThrowLastError(path_);
    }
    // A write the system completes with fewer bytes means a full disk.
    if (written < chunk) ThrowFileError(ERROR_DISK_FULL, path_);
    CountWritten(written);
    written_ += written;
    in += written;
    size -= written;
  }
}

// The temporary has had its name from the start: it loses its mark and is
// closed, to be moved.
void OutputFile::Name() {
  const HANDLE h = Handle(handle_);
  if (vanishes_) {
    if (!MarkForDeletion(h, false)) ThrowLastError(path_);
    vanishes_ = false;
  }
  handle_ = -1;
  if (!CloseHandle(h)) ThrowLastError(path_);
}

// A target made read-only since the run began cannot be moved aside for
// good: found before anything moves.
void OutputFile::CheckReplaceable() const {
  const DWORD attributes = GetFileAttributesW(WideName(path_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    ThrowFileError(ERROR_ACCESS_DENIED, path_);
  }
}

// The copy kept of the dependency file goes, and so does a target moved
// aside, once its handle closes.
void OutputFile::Finish() {
  if (!aside_path_.empty()) {
    const std::wstring aside = WideName(aside_path_);
    SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(aside.c_str());
    aside_path_.clear();
  }
  if (earlier_ != -1) CloseHandle(Handle(earlier_));  // marked: it goes
  earlier_ = -1;
  if (!temp_path_.empty()) ForgetTemporary(temp_path_);
  temp_path_.clear();
}

void OutputFile::LetGoOfEarlier() {
  // The earlier file's attributes (hidden, system, archive) go to the new
  // one, as the Linux build keeps the mode.
  if (attributes_ != 0 && placed_) {
    SetFileAttributesW(WideName(path_).c_str(), attributes_);
  }
}

void OutputFile::WriteThrough() {
  const HANDLE from = Handle(handle_);
  const HANDLE to = Handle(device_);
  device_ = -1;
  LARGE_INTEGER start = {};
  SetFilePointerEx(from, start, nullptr, FILE_BEGIN);
  char buffer[64 * 1024];
  DWORD error = 0;
  for (DWORD n = 0; ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n;) {
    DWORD written = 0;
    if (!WriteFile(to, buffer, n, &written, nullptr) || written < n) {
      error =
          written < n && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
      break;
    }
  }
  CloseHandle(to);
  if (error != 0) ThrowFileError(static_cast<int>(error), path_);
}

// Step 1, for the dependency file. A holder that does not let the earlier
// file be deleted would keep it from being replaced: found before a copy of
// it is made. One that does (FILE_SHARE_DELETE) keeps it from being replaced
// in place where renames are not POSIX ones (Wine, older Windows): then its
// name is freed as an output's is.
void OutputFile::ReplaceInOneStep() {
  const std::wstring target = WideName(path_);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    attributes_ = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
    if (!DeletableRetried(target)) ThrowLastError(path_);
    aside_path_ = MadeUnderFreshName(path_, [&](const std::wstring& aside) {
      return CreateHardLinkW(aside.c_str(), target.c_str(), nullptr) ||
             CopyFileW(target.c_str(), aside.c_str(), TRUE);
    });
    backup_ = true;
  }
  if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
  if (MoveRetried(WideName(temp_path_), target, MOVEFILE_REPLACE_EXISTING)) {
    placed_ = true;
    return;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED || !backup_) ThrowLastError(path_);
  const std::wstring copy = WideName(aside_path_);
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(copy.c_str());
  aside_path_.clear();
  backup_ = false;
  MoveTargetAside();
  if (!MoveRetried(WideName(temp_path_), target, 0)) ThrowLastError(path_);
  placed_ = true;
}

// Step 2, for the outputs: an earlier target that another program holds
// without letting it be deleted fails here, before anything has changed for
// the outputs; one held with FILE_SHARE_DELETE moves all the same.
void OutputFile::MoveAside() {
  const std::wstring target = WideName(path_);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  attributes_ = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
  MoveTargetAside();
}

// The file moved aside is marked for deletion at once.
void OutputFile::MoveTargetAside() {
  const std::wstring target = WideName(path_);
  aside_path_ = MadeUnderFreshName(path_, [&](const std::wstring& aside) {
    return MoveRetried(target, aside, 0);
  });
  const HANDLE h = CreateFileW(
      WideName(aside_path_).c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    earlier_ = reinterpret_cast<std::intptr_t>(h);
    MarkForDeletion(h, true);
  }
}

// Step 3: the target's name is free by now.
void OutputFile::PutInPlace() {
  if (const int error = BeforeCommitStep()) ThrowFileError(error, path_);
  if (!MoveRetried(WideName(temp_path_), WideName(path_), 0)) {
    ThrowLastError(path_);
  }
  placed_ = true;
}

// Each step taken back: a new file goes back to its temporary's name, an
// earlier one aside comes back (its mark cleared), the dependency file's
// earlier bytes take its name again.
void OutputFile::TakeBack() {
  const std::wstring target = WideName(path_);
  const bool was_placed = placed_;
  if (placed_) {
    MoveRetried(target, WideName(temp_path_), MOVEFILE_REPLACE_EXISTING);
    placed_ = false;
  }
  if (earlier_ != -1) {
    MarkForDeletion(Handle(earlier_), false);
    CloseHandle(Handle(earlier_));
    earlier_ = -1;
  }
  if (!aside_path_.empty()) {
    const std::wstring aside = WideName(aside_path_);
    // A copy kept of a target that never lost its name is only dropped.
    if (backup_ && !was_placed) {
      SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(aside.c_str());
    } else if (!MoveRetried(aside, target, MOVEFILE_REPLACE_EXISTING)) {
      // Held where it stands (a scanner on the new file, say): the earlier
      // file stays aside, unmarked, for the diagnostic to name; the next run
      // removes it, and the next build makes the outputs again.
      left_aside_ = aside_path_;
    }
    aside_path_.clear();
  }
}

bool OutputFile::TargetHoldsTheBytes() const {
  const HANDLE target =
      CreateFileW(WideName(path_).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool same = GetFileType(target) == FILE_TYPE_DISK &&
              GetFileSizeEx(target, &size) &&
              static_cast<std::uint64_t>(size.QuadPart) == written_;
  constexpr DWORD kChunk = 64 * 1024;
  std::vector<char> ours(kChunk), theirs(kChunk);
  const auto read_at = [](HANDLE h, char* into, DWORD want,
                          std::uint64_t offset) -> DWORD {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(h, into, want, &got, &at) ? got : 0;
  };
  for (std::uint64_t offset = 0; same && offset < written_;) {
    const auto want =
        static_cast<DWORD>(std::min<std::uint64_t>(kChunk, written_ - offset));
    const DWORD a = read_at(Handle(handle_), ours.data(), want, offset);
    const DWORD b = read_at(target, theirs.data(), want, offset);
    same = a > 0 && a == b &&
           std::equal(ours.begin(), ours.begin() + a, theirs.begin());
    offset += a;
  }
  CloseHandle(target);
  return same;
}

// Names are compared as NTFS compares them before any commit, so no two
// new names meet here.
void OutputFile::CommitTogether(const std::vector<CommitItem>& items,
                                const OnSameFile&) {
  std::vector<OutputFile*> list;  // the record first
  OutputFile* dependency = nullptr;
  std::vector<OutputFile*> outputs;
  std::vector<const OutputFile*> kept_when_same;
  for (const CommitPart part : {CommitPart::kRecord, CommitPart::kOutput}) {
    for (const CommitItem& item : items) {
      if (item.part != part || item.file == nullptr) continue;
      list.push_back(item.file);
      if (item.file->through_) continue;
      if (item.kept_when_same) kept_when_same.push_back(item.file);
      if (part == CommitPart::kRecord) {
        dependency = item.file;
      } else {
        outputs.push_back(item.file);
      }
    }
  }
  std::vector<OutputFile*> files;
  if (dependency != nullptr) files.push_back(dependency);
  files.insert(files.end(), outputs.begin(), outputs.end());
  StartCommitSteps();
  const CommitLock lock(files.empty() ? std::string() : files.back()->path_);
  {
    const DeferInterrupts deferred;
    const auto same = [&](const OutputFile* file) {
      return std::find(kept_when_same.begin(), kept_when_same.end(), file) !=
                 kept_when_same.end() &&
             file->TargetHoldsTheBytes();
    };
    std::erase_if(outputs, same);
    files.clear();
    if (dependency != nullptr) files.push_back(dependency);
    files.insert(files.end(), outputs.begin(), outputs.end());
    std::vector<OutputFile*> done;  // in the order their steps were taken
    try {
      for (OutputFile* file : files) file->Name();
      for (const OutputFile* file : files) file->CheckReplaceable();
      if (dependency != nullptr) {
        done.push_back(dependency);
        dependency->ReplaceInOneStep();
      }
      for (OutputFile* file : outputs) {
        done.push_back(file);
        file->MoveAside();
      }
      for (auto file = outputs.rbegin(); file != outputs.rend(); ++file) {
        (*file)->PutInPlace();
      }
    } catch (...) {
      // Every step taken back, in turn; what could not be is said.
      std::string left;
      while (!done.empty()) {
        OutputFile& file = *done.back();
        file.TakeBack();
        if (!file.left_aside_.empty()) {
          left +=
              "; the earlier " + file.path_ + " is kept as " + file.left_aside_;
        }
        done.pop_back();
      }
      if (left.empty()) throw;
      try {
        throw;
      } catch (const Failure& failure) {
        throw Failure(failure.what(), failure.File(), failure.Reason() + left);
      }
    }
    for (OutputFile* file : files) file->Finish();
  }
  for (OutputFile* file : files) file->LetGoOfEarlier();
  for (OutputFile* file : list) {
    if (file != nullptr && file->through_) file->WriteThrough();
  }
}
