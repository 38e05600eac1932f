/*
 * Holds decoding states in a list, newest first, with a map from owner to list entry for finding
 * them, and makes the scratch file on first use.
 */
#include "image/cel_sources.h"

DecoderStates::State DecoderStates::Take(std::uint64_t owner) {
  const auto found = by_owner_.find(owner);
  if (found == by_owner_.end()) return nullptr;
  State state = std::move(found->second->state);
  recent_.erase(found->second);
  by_owner_.erase(found);
  return state;
}

void DecoderStates::Keep(std::uint64_t owner, State state) {
  // Leaves one entry per owner: `emplace` below would not replace an older one.
  Take(owner);
  if (capacity_ == 0) return;
  if (recent_.size() >= capacity_) {
    by_owner_.erase(recent_.back().owner);
    recent_.pop_back();
  }
  recent_.push_front(Entry{owner, std::move(state)});
  by_owner_.emplace(owner, recent_.begin());
}

ScratchFile& CelSources::Scratch() {
  if (!scratch_) scratch_ = std::make_unique<ScratchFile>();
  return *scratch_;
}
