#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

void AdviseHugePages(void* block, std::size_t size) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + page - 1) & ~(page - 1);
  if (aligned - start >= size) return;
  madvise(reinterpret_cast<void*>(aligned), size - (aligned - start),
          MADV_HUGEPAGE);
}
