#ifndef PLENKART_IMAGE_CEL_SOURCES_H_
#define PLENKART_IMAGE_CEL_SOURCES_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "image/kept_pixels.h"
#include "platform/input_file_cache.h"
#include "platform/scratch_file.h"

/// Decoding states that cels keep from one band to the next (an inflate
/// stream and the row before), at most `capacity` of them: keeping one more
/// lets go of the one used longest ago, and its cel starts again from its
/// beginning when it next needs rows.
class DecoderStates {
 public:
  /// A state of any type, its deleter its own. (No class with virtual
  /// functions: the sanitizers check each first use of one with a call that
  /// needs a free descriptor, and a save may have none left.)
  using State = std::shared_ptr<void>;

  explicit DecoderStates(std::size_t capacity) : capacity_(capacity) {}

  /// A number no other cel of the run has, to keep a state under.
  std::uint64_t NewOwner() { return ++owners_; }
  /// Takes the state kept for `owner` out, or null.
  State Take(std::uint64_t owner);
  /// Keeps `state` for `owner` until it is taken, or let go of for room.
  void Keep(std::uint64_t owner, State state);

 private:
  struct Entry {
    std::uint64_t owner;
    State state;
  };
  std::size_t capacity_;
  std::uint64_t owners_ = 0;
  std::list<Entry> recent_;  // the most recently kept first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> by_owner_;
};

/// What the cels of a run are loaded and read through, from the load to the
/// save, each within a fixed size: the budget of pixels kept in memory, the
/// cel files kept open, the decoding states kept between bands, and a
/// scratch file for pixels that can only be decoded whole (made when first
/// needed).
class CelSources {
 public:
  CelSources(KeptPixelBudget kept_pixels, std::size_t open_files,
             std::size_t kept_from_load = 0, std::size_t decoder_states = 64)
      : kept(kept_pixels),
        files(open_files, kept_from_load),
        decoders(decoder_states) {}

  ScratchFile& Scratch();

  KeptPixelBudget kept;
  InputFileCache files;
  DecoderStates decoders;

 private:
  std::unique_ptr<ScratchFile> scratch_;
};

#endif  // PLENKART_IMAGE_CEL_SOURCES_H_
