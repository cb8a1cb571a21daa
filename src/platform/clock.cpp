/*
 * Wraps the C library's clock calls; conversions to and from local time share the process-wide
 * zone that clock_set_time_zone puts in force.
 */
#include "platform/clock.h"

#include <cstdlib>
#include <locale.h>
#include <time.h>

int64_t clock_now() {
    return static_cast<int64_t>(time(nullptr));
}

int64_t clock_monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void clock_set_time_zone(const char *tz) {
    if (tz && *tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    // localtime_r need not reread TZ by itself, so the change takes hold here.
    tzset();
}

struct tm clock_local_time(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local = {};
    localtime_r(&t, &local);
    return local;
}

int64_t clock_make_time(struct tm *local) {
    // mktime also normalizes the caller's fields in place: 32 January becomes 1 February.
    return static_cast<int64_t>(mktime(local));
}

// The C locale, made once: formatting never follows the user's language settings.
static locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

size_t clock_format(char *out, size_t size, const char *format, const struct tm *local) {
    if (size == 0) return 0;
    locale_t loc = c_locale();
    size_t n = loc ? strftime_l(out, size, format, local, loc) : strftime(out, size, format, local);
    // After a result of 0 the buffer's contents are undefined, so it is made an empty string.
    if (n == 0) out[0] = '\0';
    return n;
}
