/*
 * Checks that DARO_PAUSE_SCALE multiplies the length of a pause, and that unset, empty, negative,
 * non-finite or non-numeric values count as 1.
 */
#include "platform/pause.h"

#include "platform/clock.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(Pause, ScaleComesFromTheEnvironment) {
    struct {
        const char *value;
        double scale;
    } cases[] = {
        {nullptr, 1.0}, {"", 1.0},    {"0", 0.0},   {"2.5", 2.5},  {"abc", 1.0},
        {"-1", 1.0},    {"nan", 1.0}, {"inf", 1.0}, {"-inf", 1.0},
    };
    for (const auto &c : cases) {
        ScopedEnv env{"DARO_PAUSE_SCALE", c.value};
        EXPECT_DOUBLE_EQ(pause_scale(), c.scale) << (c.value ? c.value : "(unset)");
    }
}

TEST(Pause, ScaleZeroSkipsTheWait) {
    ScopedEnv env{"DARO_PAUSE_SCALE", "0"};
    int64_t start = clock_monotonic_ms();
    platform_pause(60000);
    // An unscaled pause would take a minute, so the wide margin still tells the two apart on a
    // slow machine.
    EXPECT_LT(clock_monotonic_ms() - start, 1000);
}

TEST(Pause, WaitIsScaled) {
    ScopedEnv env{"DARO_PAUSE_SCALE", "0.02"};
    int64_t start = clock_monotonic_ms();
    platform_pause(1000); // 20 ms
    int64_t took = clock_monotonic_ms() - start;
    // One millisecond of slack allows for clock readings cut to whole milliseconds.
    EXPECT_GE(took, 19);
    EXPECT_LT(took, 1000);
}

} // namespace
