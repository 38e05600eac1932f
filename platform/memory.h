#ifndef PLENKART_PLATFORM_MEMORY_H_
#define PLENKART_PLATFORM_MEMORY_H_

#include <cstddef>

// Hints about how memory will be used. Each covers the whole pages inside
// [start, start + size), changes nothing of what they hold, and may be
// ignored by the system.

/// The size of one page of memory.
std::size_t PageSize();

/// The pages will all be written soon: back them with memory now, in one
/// call, instead of one page fault at the first write to each.
void PrefaultPages(void* start, std::size_t size);

/// The pages will be read but not written: map the ones not backed yet to
/// the system's shared zero page, so that reading them, e.g. to write them to
/// a file, costs no page fault per page and no memory.
void MapZeroPages(void* start, std::size_t size);

#endif  // PLENKART_PLATFORM_MEMORY_H_
