#ifndef PLENKART_PLATFORM_FILE_ID_OF_HANDLE_WIN32_H_
#define PLENKART_PLATFORM_FILE_ID_OF_HANDLE_WIN32_H_

#include <cstdint>
#include <optional>

#include "platform/file_identity.h"

/// The file an open handle (a HANDLE) stands for; none where the system
/// cannot tell. Every identity of a run comes from here, so that any two
/// compare alike.
std::optional<FileId> FileIdOfHandle(void* handle);

/// The file's index alone, as the file system gives it without a question
/// of the volume.
std::optional<std::uint64_t> IndexOfHandle(void* handle);

#endif  // PLENKART_PLATFORM_FILE_ID_OF_HANDLE_WIN32_H_
