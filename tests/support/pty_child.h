#pragma once
// A child process on a fresh pseudo-terminal, for tests of the terminal session: its standard
// input and output are the slave side (its controlling terminal), the test reads what it writes
// from the master side and can read the slave's modes after the child ended. Header-only, so
// the platform tests (which link only the platform layer) can use it too.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// A child whose standard input and output are the slave side of a new pseudo-terminal.
struct PtyChild {
    int master = -1;
    int slave = -1; // kept open here to read the modes after the child ended
    pid_t pid = -1;
    std::string output;
    struct termios before = {};
};

// Starts body in a child on a fresh pty; body's result is the child's exit code.
inline PtyChild start_in_pty(const std::function<int()> &body) {
    PtyChild c;
    c.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (c.master < 0 || grantpt(c.master) != 0 || unlockpt(c.master) != 0) return c;
    std::string name = ptsname(c.master);
    c.slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    struct winsize ws = {};
    ws.ws_col = 80, ws.ws_row = 25;
    ioctl(c.master, TIOCSWINSZ, &ws);
    tcgetattr(c.slave, &c.before);
    fcntl(c.master, F_SETFL, O_NONBLOCK);
    c.pid = fork();
    if (c.pid == 0) {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        setsid();
        int tty = open(name.c_str(), O_RDWR); // becomes the controlling terminal
        dup2(tty, 0);
        dup2(tty, 1);
        _exit(body());
    }
    return c;
}

// Reads the child's output until it ends (or 20 s pass); when marker shows up first, calls
// on_marker once. Returns the wait status, or -1 when the child did not end in time.
inline int wait_child(PtyChild &c, const char *marker = nullptr,
                      const std::function<void()> &on_marker = nullptr) {
    bool marker_seen = false;
    for (int waited = 0; waited < 20000; waited += 20) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(c.master, buffer, sizeof buffer)) > 0)
            c.output.append(buffer, static_cast<size_t>(n));
        if (marker && !marker_seen && c.output.find(marker) != std::string::npos) {
            marker_seen = true;
            on_marker();
        }
        int status = 0;
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
            while ((n = read(c.master, buffer, sizeof buffer)) > 0)
                c.output.append(buffer, static_cast<size_t>(n));
            return status;
        }
        struct pollfd p = {c.master, POLLIN, 0};
        poll(&p, 1, 20);
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    return -1;
}

// True when the slave's modes are the ones it had before the child took it.
inline testing::AssertionResult modes_restored(const PtyChild &c) {
    struct termios now = {};
    tcgetattr(c.slave, &now);
    tcflag_t lmask = ICANON | ECHO | ISIG | IEXTEN;
    tcflag_t imask = ICRNL | IXON;
    if ((now.c_lflag & lmask) != (c.before.c_lflag & lmask) ||
        (now.c_iflag & imask) != (c.before.c_iflag & imask) ||
        (now.c_oflag & OPOST) != (c.before.c_oflag & OPOST))
        return testing::AssertionFailure()
               << "modes not restored, lflag " << std::hex << now.c_lflag;
    return testing::AssertionSuccess();
}

inline void close_child(PtyChild &c) {
    close(c.master);
    close(c.slave);
}

// In the child: announces that it is about to wait (the parent then sends sig) and waits up to
// 20 s for input; true when sig interrupted the wait. sig stays blocked from before the
// announcement until ppoll unblocks it atomically, so it cannot arrive in between and be missed.
inline bool wait_interrupted_by(int sig, const std::function<void()> &announce) {
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, sig);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    announce();
    struct pollfd input = {0, POLLIN, 0};
    struct timespec limit = {20, 0};
    int n = ppoll(&input, 1, &limit, &before);
    bool interrupted = n < 0 && errno == EINTR;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return interrupted;
}
