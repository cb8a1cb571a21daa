// The keyboard-interrupt guard: SIGINT and SIGQUIT have no effect while it is armed, and what
// was there before comes back when it is released.
#include "platform/break_guard.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t interrupts = 0;

// A handler of the test's own, standing for whatever a program had before the guard.
void count_interrupt(int) {
    interrupts = interrupts + 1;
}

// The handler now in place for sig.
void (*handler_of(int sig))(int) {
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(BreakGuard, IgnoresInterruptsWhileArmedAndGivesTheOldHandlersBack) {
    struct sigaction counting = {}, old_int = {}, old_quit = {};
    counting.sa_handler = count_interrupt;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGINT, &counting, &old_int);
    sigaction(SIGQUIT, &counting, &old_quit);
    interrupts = 0;

    EXPECT_FALSE(break_guard_armed());
    break_guard_arm();
    EXPECT_TRUE(break_guard_armed());
    raise(SIGINT);
    raise(SIGQUIT);
    EXPECT_EQ(interrupts, 0);

    break_guard_release();
    EXPECT_FALSE(break_guard_armed());
    EXPECT_EQ(handler_of(SIGINT), count_interrupt);
    EXPECT_EQ(handler_of(SIGQUIT), count_interrupt);
    raise(SIGINT);
    EXPECT_EQ(interrupts, 1);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
}

TEST(BreakGuard, ArmingAgainIgnoresAnewAndKeepsWhatTheFirstArmFound) {
    void (*before)(int) = handler_of(SIGINT);
    break_guard_arm();
    // Something else (the terminal taken back after a child program) puts a handler in.
    struct sigaction counting = {};
    counting.sa_handler = count_interrupt;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGINT, &counting, nullptr);
    break_guard_arm();
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    interrupts = 0;
    raise(SIGINT);
    EXPECT_EQ(interrupts, 0);
    break_guard_release();
    EXPECT_EQ(handler_of(SIGINT), before);
}

TEST(BreakGuard, ReleaseWithoutArmChangesNothing) {
    void (*before)(int) = handler_of(SIGINT);
    break_guard_release();
    EXPECT_EQ(handler_of(SIGINT), before);
    EXPECT_FALSE(break_guard_armed());
}

} // namespace
