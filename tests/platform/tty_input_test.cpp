#include "platform/tty_input.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

// Both ends of a pipe, closed with the object.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close_writer();
        if (fds[0] >= 0) close(fds[0]);
    }
    void close_writer() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

TEST(TtyInput, NothingTypedYet) {
    Pipe p;
    uint8_t buffer[8];
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), 0);
    EXPECT_EQ(tty_wait_input(p.fds[0], 0), TTY_TIMEOUT);
    EXPECT_EQ(tty_wait_input(p.fds[0], 5), TTY_TIMEOUT);
}

TEST(TtyInput, ReadsWhatIsThere) {
    Pipe p;
    ASSERT_EQ(write(p.fds[1], "abc", 3), 3);
    EXPECT_EQ(tty_wait_input(p.fds[0], -1), TTY_INPUT);
    uint8_t buffer[2];
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), 0);
}

// What was written before the writer went is still read; then the end is told.
TEST(TtyInput, EndOfFile) {
    Pipe p;
    ASSERT_EQ(write(p.fds[1], "z", 1), 1);
    p.close_writer();
    uint8_t buffer[8];
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), 1);
    EXPECT_EQ(tty_read_input(p.fds[0], buffer, sizeof buffer), -1);
    EXPECT_EQ(tty_wait_input(p.fds[0], -1), TTY_CLOSED); // at once, not for ever
}

TEST(TtyInput, BadDescriptorIsClosed) {
    uint8_t buffer[8];
    EXPECT_EQ(tty_wait_input(-1, 0), TTY_TIMEOUT); // poll ignores negative descriptors
    Pipe p;
    int fd = dup(p.fds[0]);
    close(fd);
    EXPECT_EQ(tty_wait_input(fd, -1), TTY_CLOSED);
    EXPECT_EQ(tty_read_input(fd, buffer, sizeof buffer), -1);
}

// A terminal whose other side has gone (the hang-up of a pseudo-terminal).
TEST(TtyInput, HungUpTerminal) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    uint8_t buffer[8];
    EXPECT_EQ(tty_read_input(slave, buffer, sizeof buffer), 0);
    close(master);
    // The wait returns at once (the read then tells the end: EIO).
    EXPECT_NE(tty_wait_input(slave, 10000), TTY_TIMEOUT);
    EXPECT_EQ(tty_read_input(slave, buffer, sizeof buffer), -1);
    close(slave);
}

TEST(TtyInput, YieldNeverFails) {
    EXPECT_TRUE(tty_yield_processor());
}

} // namespace
