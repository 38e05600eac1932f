#ifndef PLENKART_PLATFORM_READ_AHEAD_H_
#define PLENKART_PLATFORM_READ_AHEAD_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_range.h"

/// A few helper threads that bring files the main line will soon read into
/// the system's cache, so that many reads are in flight at once where the
/// main line would wait for one after another. They only prepare: every
/// check and message stays with the main line, on the files it opens itself,
/// and whatever fails here is ignored. No thread starts until `Start`.
/// Destruction never waits for a helper inside a file operation (an open on
/// a slow share may take seconds): such a helper is left to finish on its
/// own, and then ends.
class ReadAhead {
 public:
  ReadAhead();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// Starts the helpers, as many as the descriptors not in use leave room
  /// for beside the main line's files (none when that is too few), with the
  /// interrupt signals blocked so that an interrupt always reaches the main
  /// line. Does nothing after the first call.
  void Start();
  bool Started() const;
  /// Starts the helpers if the mode wants them now; true once they run.
  bool StartIfWanted();

  /// Queues `ranges` for the helpers, in order; a no-op unless started. A
  /// batch wakes one sleeping helper for every few ranges, since each wake
  /// costs the main line a call into the system and the sleeper's processor
  /// an interrupt.
  void Ask(std::vector<FileRange> ranges);
  /// The main line has gone past the first `count` ranges asked for: the
  /// helpers drop those they have not reached.
  void Passed(std::uint64_t count);

 private:
  struct Helpers;  // the host's
  std::unique_ptr<Helpers> helpers_;
  bool start_tried_ = false;
};

/// Whether a phase starts its helpers: when a read of the main line has
/// found its bytes outside the system's cache (the default), always, or
/// never. An internal switch for tests.
enum class ReadAheadMode { kWhenCold, kAlways, kNever };
void SetReadAheadMode(ReadAheadMode mode);

/// For the platform's reads: whether to ask the system if bytes are cached
/// before reading them; the answer that some were not; and that the system
/// cannot tell, which ends the asking.
bool ProbeForColdReads();
void NoteColdRead();
void NoteColdReadsUnknown();

/// Test seam: called by a helper with a file's name just before it opens
/// it; none by default.
void SetWarmObserver(void (*observer)(const std::string& path));
void ObserveWarm(const std::string& path);

/// Test seam: helper threads started since the process began.
std::uint64_t HelpersEverStarted();

/// Makes room for `count` open files in the process's descriptor table now,
/// where the system keeps one; best effort, never throws.
void MakeRoomForFiles(std::size_t count);

#endif  // PLENKART_PLATFORM_READ_AHEAD_H_
