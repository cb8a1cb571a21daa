#pragma once
// Free memory as the operating system reports it, for the utilities help's "Available RAM".

#include <cstdint>

// Bytes the program can still obtain: what the system has available for new allocations
// without swapping, or what is left below the address-space limit when that is smaller.
// 0 when the system does not tell.
uint64_t memory_available();

// The same read from files of the forms of /proc/meminfo, /proc/self/limits and
// /proc/self/status (tests give their own).
uint64_t memory_available_from(const char *meminfo_path, const char *limits_path,
                               const char *status_path);
