#include "platform/pause.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

double pause_scale() {
    const char *s = std::getenv("DARO_PAUSE_SCALE");
    if (!s || !*s) return 1.0;
    char *end = nullptr;
    double v = std::strtod(s, &end);
    // "nan" and "inf" parse too: only a finite scale of 0 or more is taken.
    return (end == s || !std::isfinite(v) || v < 0) ? 1.0 : v;
}

void platform_pause(int ms) {
    double total = ms * pause_scale();
    if (total <= 0) return;
    if (total > INT_MAX) total = INT_MAX; // about 24 days: keeps the conversion below defined
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(total / 1000);
    ts.tv_nsec = static_cast<long>((total - ts.tv_sec * 1000.0) * 1e6);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
