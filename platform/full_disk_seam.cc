/*
 * Holds one byte budget: writers ask `WritableNow` first, then charge what they wrote.
 */
#include "platform/full_disk_seam.h"

#include <algorithm>

namespace {

std::optional<std::uint64_t> free_space;

}  // namespace

void SimulateFullDiskAfter(std::optional<std::uint64_t> bytes) {
  free_space = bytes;
}

std::size_t WritableNow(std::size_t wanted) {
  if (!free_space) return wanted;
  return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *free_space));
}

void CountWritten(std::size_t bytes) {
  // More than the budget left would wrap it round.
  if (free_space) *free_space -= bytes;
}
