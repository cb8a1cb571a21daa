#include "platform/tty_input.h"

#include <cerrno>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

TtyWait tty_wait_input(int fd, int timeout_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (n < 0) return errno == EINTR ? TTY_INTERRUPTED : TTY_CLOSED;
    if (n == 0) return TTY_TIMEOUT;
    if (p.revents & POLLIN) return TTY_INPUT; // a read tells data from EOF
    return TTY_CLOSED; // POLLHUP, POLLERR or POLLNVAL with nothing left to read
}

int tty_read_input(int fd, uint8_t *buffer, int size) {
    // Poll first instead of setting O_NONBLOCK: the flag would be shared with the shell that
    // started us and outlive a crash.
    switch (tty_wait_input(fd, 0)) {
    case TTY_TIMEOUT:
    case TTY_INTERRUPTED:
        return 0;
    case TTY_CLOSED:
        return -1;
    case TTY_INPUT:
        break;
    }
    ssize_t n = read(fd, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1; // 0 after POLLIN is the end of the input; EIO is a terminal that hung up
}

bool tty_yield_processor() {
    return sched_yield() == 0;
}
