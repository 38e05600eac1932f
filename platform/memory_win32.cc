#include <windows.h>

#include "platform/memory.h"

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

// Windows maps untouched committed memory lazily as well, but offers no
// cheap way to back a range ahead of use; the hints are dropped.
void PrefaultPages(void*, std::size_t) {}
void MapZeroPages(void*, std::size_t) {}
