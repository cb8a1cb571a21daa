#include "platform/break_guard.h"

#include <csignal>

// The dispositions to give back. Signal state belongs to the process, so this is kept here
// rather than in the program object; it holds nothing but what releasing needs.
struct BreakGuard {
    bool armed = false;
    struct sigaction saved_int = {};
    struct sigaction saved_quit = {};
};
static BreakGuard guard;

void break_guard_arm() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (guard.armed) {
        sigaction(SIGINT, &ignore, nullptr);
        sigaction(SIGQUIT, &ignore, nullptr);
        return;
    }
    sigaction(SIGINT, &ignore, &guard.saved_int);
    sigaction(SIGQUIT, &ignore, &guard.saved_quit);
    guard.armed = true;
}

void break_guard_release() {
    if (!guard.armed) return;
    sigaction(SIGINT, &guard.saved_int, nullptr);
    sigaction(SIGQUIT, &guard.saved_quit, nullptr);
    guard.armed = false;
}

bool break_guard_armed() {
    return guard.armed;
}
