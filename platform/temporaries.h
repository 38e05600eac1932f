#ifndef PLENKART_PLATFORM_TEMPORARIES_H_
#define PLENKART_PLATFORM_TEMPORARIES_H_

/// Calls `remove` for every registered temporary; safe in a signal handler.
void ForEachTemporary(void (*remove)(const char* path));

#endif  // PLENKART_PLATFORM_TEMPORARIES_H_
