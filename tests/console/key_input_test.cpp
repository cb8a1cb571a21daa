#include "console/key_input.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "support/key_script.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A program whose keys come from a script, with inactivity_seconds idle.
std::unique_ptr<Program> scripted_program(unsigned idle) {
    auto prog = make_program();
    use_key_script(*prog);
    prog->config.inactivity_seconds = static_cast<uint16_t>(idle);
    return prog;
}

// Runs get_key_raw expecting the run to end; returns the exit code (-1 when it returned).
int expect_end(Program &prog) {
    try {
        get_key_raw(prog);
    } catch (const ProgramExit &e) {
        return e.code;
    }
    return -1;
}

TEST(KeyInput, PlainAndExtendedKeys) {
    auto prog = scripted_program(0);
    script_keys(*prog, "a\x1b[A\x7f\r\x1b[1;5Dq\x1bx");
    EXPECT_EQ(get_key_raw(*prog), 'a');
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_EQ(get_key_raw(*prog), 0x48);
    EXPECT_EQ(get_key_raw(*prog), 0x08);
    EXPECT_EQ(get_key_raw(*prog), 0x0D);
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_EQ(get_key_raw(*prog), 0x73);
    EXPECT_EQ(get_key(*prog), 'Q');
    EXPECT_EQ(get_key(*prog), 0);
    EXPECT_EQ(get_key(*prog), 0x2D); // Alt+X
}

// get_key upper-cases every byte a-z, the scan code after a 0 as well.
TEST(KeyInput, GetKeyUpperCasesScanCodesToo) {
    auto prog = scripted_program(0);
    script_keys(*prog, "\x1b[1;5D\x1b[1;5Cz{");
    EXPECT_EQ(get_key(*prog), 0);
    EXPECT_EQ(get_key(*prog), 0x53); // Ctrl+Left's 0x73
    EXPECT_EQ(get_key(*prog), 0);
    EXPECT_EQ(get_key(*prog), 0x54); // Ctrl+Right's 0x74
    EXPECT_EQ(get_key(*prog), 'Z');
    EXPECT_EQ(get_key(*prog), '{');
}

TEST(KeyInput, LoneEscArrivesAfterItsTimeout) {
    auto prog = scripted_program(0);
    script_keys(*prog, "\x1b");
    script_keys(*prog, "x", 1000);
    EXPECT_EQ(get_key_raw(*prog), 0x1B);
    EXPECT_EQ(prog->keys.script_clock_ms, KEY_ESC_TIMEOUT_MS);
    EXPECT_EQ(get_key_raw(*prog), 'x');
}

// The pieces of a sequence that arrive close together make one key.
TEST(KeyInput, SplitSequenceWithinTheTimeout) {
    auto prog = scripted_program(0);
    script_keys(*prog, "\x1b");
    script_keys(*prog, "[1;", KEY_ESC_TIMEOUT_MS - 1);
    script_keys(*prog, "5C", KEY_SEQUENCE_TIMEOUT_MS - 1);
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_EQ(get_key_raw(*prog), 0x74);
}

TEST(KeyInput, CursorReportsAreNoKeys) {
    auto prog = scripted_program(0);
    script_keys(*prog, "\x1b[24;80Rk");
    EXPECT_EQ(get_key_raw(*prog), 'k');
}

TEST(KeyInput, NoInactivityTimeoutMeansNoBellsEver) {
    auto prog = scripted_program(0);
    script_keys(*prog, "k", 10LL * 3600 * 1000);
    EXPECT_EQ(get_key_raw(*prog), 'k');
    EXPECT_EQ(prog->keys.bells, 0u);
}

// When the bells ring: a key arriving after `wait_ms` finds `bells` rung.
TEST(KeyInput, WarningBellsBeforeTheDeadline) {
    struct Case {
        unsigned idle;
        int64_t wait_ms;
        unsigned bells;
    };
    // A key arriving at the very moment of a bell is handed out first.
    const Case cases[] = {
        {300, 279999, 0},
        {300, 280000, 0},
        {300, 280001, 1},
        {300, 285001, 2},
        {300, 299999, 4},
        {25, 5000, 0},
        {25, 5001, 1},
        {25, 24000, 4},
        // Below 20 s the warning time lies before the wait: bells in quick succession first.
        {7, 1, 3},
        {7, 1999, 3},
        {7, 2001, 4},
        {7, 6999, 4},
        {3, 1, 4},
        {3, 2999, 4},
    };
    for (const Case &c : cases) {
        auto prog = scripted_program(c.idle);
        script_keys(*prog, "k", c.wait_ms);
        EXPECT_EQ(get_key_raw(*prog), 'k') << c.idle << " " << c.wait_ms;
        EXPECT_EQ(prog->keys.bells, c.bells) << c.idle << " " << c.wait_ms;
        EXPECT_EQ(prog->keys.script_clock_ms, c.wait_ms);
    }
}

// At the deadline two more bells ring and the run ends with code 1.
TEST(KeyInput, InactivityEndsTheRunAtTheDeadline) {
    struct Case {
        unsigned idle;
        unsigned bells;
    };
    const Case cases[] = {{300, 6}, {20, 6}, {21, 6}, {7, 6}, {1, 6}};
    for (const Case &c : cases) {
        auto prog = scripted_program(c.idle);
        EXPECT_EQ(expect_end(*prog), 1) << c.idle;
        EXPECT_EQ(prog->keys.script_clock_ms, int64_t{c.idle} * 1000) << c.idle;
        EXPECT_EQ(prog->keys.bells, c.bells) << c.idle;
    }
}

// The run ends with the message on the cleared status line (which then scrolls up).
TEST(KeyInput, InactivityMessage) {
    auto prog = scripted_program(45);
    int bells_sent = 0; // each bell reaches the terminal on its own, none merged
    prog->screen.renderer.sink = [&bells_sent](const char *data, size_t size) {
        bells_sent += static_cast<int>(std::count(data, data + size, '\a'));
    };
    clear_status_line(*prog);
    con_printf(*prog, "Old status text");
    EXPECT_EQ(expect_end(*prog), 1);
    bool found = false;
    for (int row = 1; row <= 25; row++) {
        std::string text = screen_text_at(*prog, 1, row, 80);
        EXPECT_EQ(text.find("Old status"), std::string::npos);
        found = found || text.rfind("Inactive for 45 seconds...", 0) == 0;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(bells_sent, 6);
}

// A key resets everything: the next wait counts its deadline afresh.
TEST(KeyInput, AKeyStartsAFreshDeadline) {
    auto prog = scripted_program(30);
    script_keys(*prog, "k", 25500);
    EXPECT_EQ(get_key_raw(*prog), 'k');
    EXPECT_EQ(prog->keys.bells, 4u); // at 10, 15, 20 and 25 s
    EXPECT_EQ(expect_end(*prog), 1);
    EXPECT_EQ(prog->keys.script_clock_ms, 25500 + 30000);
    EXPECT_EQ(prog->keys.bells, 4u + 6u);
}

// A key typed ahead is handed out even when the wait would end at once.
TEST(KeyInput, TypedAheadKeyWinsOverTheDeadline) {
    auto prog = scripted_program(1);
    script_keys(*prog, "k");
    EXPECT_EQ(get_key_raw(*prog), 'k');
    EXPECT_EQ(prog->keys.bells, 0u);
}

TEST(KeyInput, ClosedInputEndsTheRun) {
    auto prog = scripted_program(0);
    script_keys(*prog, "ab");
    EXPECT_EQ(get_key_raw(*prog), 'a');
    EXPECT_EQ(get_key_raw(*prog), 'b');
    EXPECT_EQ(expect_end(*prog), 1);
    // Anything that still waits for a key on the way out gets Esc at once.
    EXPECT_EQ(get_key_raw(*prog), 0x1B);
}

// The real input: a pipe whose writer has gone.
TEST(KeyInput, EndOfFileOnAPipeEndsTheRun) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x\x1b[B\x1b", 5), 5);
    close(fds[1]);
    auto prog = make_program();
    prog->keys.input_fd = fds[0];
    EXPECT_EQ(get_key_raw(*prog), 'x');
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_EQ(get_key_raw(*prog), 0x50);
    EXPECT_EQ(get_key_raw(*prog), 0x1B); // the Esc that was last before the end
    EXPECT_EQ(expect_end(*prog), 1);
    close(fds[0]);
}

// The real input: a terminal that hangs up while the program waits for a key.
TEST(KeyInput, HungUpTerminalEndsTheRun) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw); // keys arrive one by one, as in the program's raw mode
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    auto prog = make_program();
    prog->keys.input_fd = slave;
    prog->config.inactivity_seconds = 600;
    ASSERT_EQ(write(master, "q", 1), 1);
    EXPECT_EQ(get_key_raw(*prog), 'q');
    close(master);
    EXPECT_EQ(expect_end(*prog), 1);
    EXPECT_EQ(prog->keys.bells, 0u);
    close(slave);
}

// The real input: a key that is already there, and a lone Esc settled by its timeout.
TEST(KeyInput, PipeInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
    auto prog = make_program();
    prog->keys.input_fd = fds[0];
    EXPECT_EQ(get_key_raw(*prog), 0x1B);
    ASSERT_EQ(write(fds[1], "\x1bOP", 3), 3);
    EXPECT_TRUE(key_waiting(*prog));
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_EQ(get_key_raw(*prog), 0x3B);
    EXPECT_FALSE(key_waiting(*prog));
    close(fds[1]);
    close(fds[0]);
}

TEST(KeyInput, KeyWaiting) {
    auto prog = scripted_program(0);
    EXPECT_FALSE(key_waiting(*prog));
    script_keys(*prog, "\x1b[24;1R");
    EXPECT_FALSE(key_waiting(*prog)); // a cursor report is no key
    script_keys(*prog, "\x1b[A");
    EXPECT_TRUE(key_waiting(*prog));
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_TRUE(key_waiting(*prog)); // the scan code is still to come
    EXPECT_EQ(get_key_raw(*prog), 0x48);
    EXPECT_FALSE(key_waiting(*prog));
    script_keys(*prog, "z", 5);
    EXPECT_FALSE(key_waiting(*prog)); // not typed yet
}

// Keys typed ahead are thrown away; those the script types later are not.
TEST(KeyInput, DrainTellsWhetherAnEscOrACursorReportCame) {
    struct Case {
        const char *bytes;
        bool esc;
    };
    const Case cases[] = {
        {"", false},    {"abc\r", false}, {"ab\x1b[12;1R", true},
        {"\x1b", true}, {"\x1b[A", true}, {"\x1b[99~", true},
    };
    for (const Case &c : cases) {
        auto prog = scripted_program(0);
        push_typeahead(*prog, c.bytes);
        script_keys(*prog, "n");
        EXPECT_EQ(drain_keys(*prog), c.esc) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(get_key_raw(*prog), 'n') << testing::PrintToString(std::string(c.bytes));
    }
}

// A key decoded but not handed out yet, and the scan code of a half-read extended key.
TEST(KeyInput, DrainDropsDecodedKeysAndAPendingScanCode) {
    auto prog = scripted_program(0);
    script_keys(*prog, "\x1b[Ax");
    EXPECT_EQ(get_key_raw(*prog), 0);
    EXPECT_FALSE(drain_keys(*prog));
    script_keys(*prog, "y");
    EXPECT_EQ(get_key_raw(*prog), 'y');
}

TEST(KeyInput, DrainSeesTheScreensAnswerAndThePipe) {
    auto prog = make_program();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    prog->keys.input_fd = fds[0];
    ASSERT_EQ(write(fds[1], "yes", 3), 3);
    EXPECT_FALSE(drain_keys(*prog));
    push_typeahead(*prog, "\x1b[25;1R");
    EXPECT_TRUE(drain_keys(*prog));
    ASSERT_EQ(write(fds[1], "\x1b[3;7R", 6), 6);
    EXPECT_TRUE(drain_keys(*prog));
    EXPECT_FALSE(key_waiting(*prog));
    close(fds[1]);
    close(fds[0]);
}

TEST(TimeSlice, ResetThenFrequency15GivesTheNextSliceOnThe14thCall) {
    auto prog = make_program();
    release_time_slice(*prog, 0xFFFF);
    EXPECT_EQ(prog->keys.multitasker_flags, 0x04 | 0x08); // detection ran at once
    EXPECT_EQ(prog->keys.slices_released, 1u);
    release_time_slice(*prog, 15);
    EXPECT_EQ(prog->keys.slices_released, 1u);
    for (int call = 1; call <= 13; call++)
        release_time_slice(*prog, 0);
    EXPECT_EQ(prog->keys.slices_released, 1u);
    release_time_slice(*prog, 0);
    EXPECT_EQ(prog->keys.slices_released, 2u);
    for (int call = 1; call <= 15; call++)
        release_time_slice(*prog, 0);
    EXPECT_EQ(prog->keys.slices_released, 3u); // then every 15th
    EXPECT_EQ(prog->keys.timeslice_frequency, 15);
}

TEST(TimeSlice, FrequencyOneGivesASliceEveryCall) {
    auto prog = make_program();
    release_time_slice(*prog, 0xFFFF);
    release_time_slice(*prog, 1);
    release_time_slice(*prog, 0);
    release_time_slice(*prog, 0);
    EXPECT_EQ(prog->keys.slices_released, 4u);
}

// Detection happens once: a later reset clears the flags and detects again.
TEST(TimeSlice, DetectionOnlyWhenTheFlagsAreClear) {
    auto prog = make_program();
    prog->keys.multitasker_flags = 0x01;
    release_time_slice(*prog, 2);
    release_time_slice(*prog, 0);
    EXPECT_EQ(prog->keys.multitasker_flags, 0x01);
    release_time_slice(*prog, 0xFFFF);
    EXPECT_EQ(prog->keys.multitasker_flags, 0x04 | 0x08);
}

} // namespace
