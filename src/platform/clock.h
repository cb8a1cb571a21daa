#pragma once
// Clock and local time: seconds since 1970, local time under TZ (POSIX rules such as
// "PST08" or "EST5EDT"), formatting in the C locale so month names are English.

#include <cstddef>
#include <cstdint>
#include <ctime>

// Seconds since 1970 UTC.
int64_t clock_now();
// Milliseconds of a monotonic clock, for key timeouts.
int64_t clock_monotonic_ms();
// Puts TZ into the environment and makes the local-time conversion follow it.
void clock_set_time_zone(const char *tz);
// Local time of a time value.
struct tm clock_local_time(int64_t seconds);
// Seconds of a broken-down local time (mktime rules: fields may be out of range).
int64_t clock_make_time(struct tm *local);
// strftime in the C locale; returns the length written (0 when it did not fit).
size_t clock_format(char *out, size_t size, const char *format, const struct tm *local);
