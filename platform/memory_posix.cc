/*
 * Turns both hints into madvise calls through one helper, which drops the result, so a refused
 * hint goes unnoticed.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

// Older kernels lack these; madvise then fails with EINVAL and the hint is
// lost, which is harmless.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

void AdviseWholePages(void* start, std::size_t size, int advice) {
  const std::uintptr_t page = PageSize();
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  // Start rounds up and end rounds down, which needs a power-of-two page size: with 4096, start
  // 5000 and size 10000 give 8192 to 12288.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + size) & ~(page - 1);
  // A range holding no whole page ends here, before the subtraction could wrap.
  if (end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void PrefaultPages(void* start, std::size_t size) {
  AdviseWholePages(start, size, MADV_POPULATE_WRITE);
}

void MapZeroPages(void* start, std::size_t size) {
  AdviseWholePages(start, size, MADV_POPULATE_READ);
}
