#ifndef PLENKART_PLATFORM_FULL_DISK_SEAM_H_
#define PLENKART_PLATFORM_FULL_DISK_SEAM_H_

#include <cstddef>
#include <cstdint>
#include <optional>

/// Test seam: from now on, once `bytes` more bytes have been written to
/// output files, every write fails as on a full disk. `std::nullopt` lifts it.
void SimulateFullDiskAfter(std::optional<std::uint64_t> bytes);

/// How many of `wanted` bytes the next write may pass; 0 means the disk is
/// to be taken as full.
std::size_t WritableNow(std::size_t wanted);

/// Counts bytes written against the simulated free space.
void CountWritten(std::size_t bytes);

#endif  // PLENKART_PLATFORM_FULL_DISK_SEAM_H_
