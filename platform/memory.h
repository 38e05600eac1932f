#ifndef PLENKART_PLATFORM_MEMORY_H_
#define PLENKART_PLATFORM_MEMORY_H_

#include <cstddef>

/// Asks the system to back a large block with huge pages: far fewer page
/// faults on first touch, and untouched zero memory read a huge page at a
/// time. Only a hint; nothing changes in what the block holds.
void AdviseHugePages(void* block, std::size_t size);

#endif  // PLENKART_PLATFORM_MEMORY_H_
