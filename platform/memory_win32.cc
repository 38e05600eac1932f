#include "platform/memory.h"

// Large pages need a privilege that ordinary users lack; the hint is dropped.
void AdviseHugePages(void*, std::size_t) {}
