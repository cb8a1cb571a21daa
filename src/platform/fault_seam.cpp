#include "platform/fault_seam.h"

#include <cerrno>

namespace {

// The one armed failure: tests arm it, the platform layer consumes it.
struct ArmedFault {
    FaultCall call = FAULT_NONE;
    int error = 0;
    int skip = 0;
};

ArmedFault armed;

} // namespace

void fault_arm(FaultCall call, int error, int skip) {
    armed = ArmedFault{call, error, skip};
}

void fault_disarm() {
    armed = ArmedFault{};
}

bool fault_hit(FaultCall call) {
    if (armed.call == FAULT_NONE || armed.call != call) return false;
    if (armed.skip-- > 0) return false;
    errno = armed.error;
    armed = ArmedFault{};
    return true;
}
