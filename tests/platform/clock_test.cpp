/*
 * Checks the clock functions on fixed instants: a test sets a zone, breaks the seconds into a
 * struct tm and compares the formatted text or the fields. Zone and locale belong to the whole
 * process, so the fixture resets the zone after each of its tests, and the locale test puts "C"
 * back itself.
 */
#include "platform/clock.h"

#include "../support/scratch_dir.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

// Formats a time value in local time with a strftime format.
std::string local_text(int64_t seconds, const char *format) {
    struct tm local = clock_local_time(seconds);
    char buf[64];
    clock_format(buf, sizeof(buf), format, &local);
    return buf;
}

// Restores the time zone of the test run afterwards.
struct ClockTest : ::testing::Test {
    ScopedEnv tz{"TZ", nullptr};
    void TearDown() override { clock_set_time_zone(nullptr); }
};

TEST_F(ClockTest, LocalTimeFollowsPosixTimeZones) {
    const int64_t july = 1720000000;    // 2024-07-03 09:46:40 UTC
    const int64_t january = 1705000000; // 2024-01-11 19:06:40 UTC
    // POSIX offsets count westward: PST08 is 8 hours behind UTC and, naming no summer zone, stays
    // so in July (09:46 gives 01:46), while PST8PDT moves to 7 hours (02:46). CET-1 is one hour
    // ahead.
    struct {
        const char *tz;
        int64_t when;
        const char *text;
    } cases[] = {
        {"UTC0", july, "2024-07-03 09:46:40"},       {"PST08", july, "2024-07-03 01:46:40"},
        {"PST8PDT", july, "2024-07-03 02:46:40"},    {"EST5EDT", july, "2024-07-03 05:46:40"},
        {"EST5EDT", january, "2024-01-11 14:06:40"}, {"CET-1", january, "2024-01-11 20:06:40"},
    };
    for (const auto &c : cases) {
        clock_set_time_zone(c.tz);
        EXPECT_EQ(local_text(c.when, "%Y-%m-%d %H:%M:%S"), c.text) << c.tz;
    }
}

TEST_F(ClockTest, MakeTimeInvertsLocalTimeAndNormalisesFields) {
    clock_set_time_zone("PST08");
    struct tm local = clock_local_time(1720000000);
    EXPECT_EQ(clock_make_time(&local), 1720000000);
    local.tm_mday += 30; // mktime carries into the next month
    // Rewrites local as well: 3 July plus 30 is day 33, which becomes 2 August, month 7 counted
    // from 0. PST08 has no clock change, so the gap is exactly 30 days.
    int64_t later = clock_make_time(&local);
    EXPECT_EQ(later - 1720000000, 30 * 86400);
    EXPECT_EQ(local.tm_mon, 7);
    EXPECT_EQ(local.tm_mday, 2);
}

TEST_F(ClockTest, MonthNamesAreEnglishWhateverTheLocale) {
    clock_set_time_zone("UTC0");
    // Any installed non-English locale; the test still checks the C result without one.
    const char *others[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
    for (const char *name : others)
        if (std::setlocale(LC_ALL, name)) break;
    EXPECT_EQ(local_text(1720000000, "%d-%b-%y %a %B"), "03-Jul-24 Wed July");
    std::setlocale(LC_ALL, "C");
}

TEST_F(ClockTest, FormatReportsOverflowWithAnEmptyText) {
    clock_set_time_zone("UTC0");
    struct tm local = clock_local_time(0);
    // The date needs 11 bytes with its NUL. Starting from a non-empty text shows that the empty
    // result was written by the call.
    char small[4] = "xyz";
    EXPECT_EQ(clock_format(small, sizeof(small), "%Y-%m-%d", &local), 0u);
    EXPECT_EQ(small[0], '\0');
    char buf[16];
    EXPECT_EQ(clock_format(buf, sizeof(buf), "%Y", &local), 4u);
    EXPECT_STREQ(buf, "1970");
}

TEST(Clock, NowAndMonotonicMove) {
    EXPECT_GT(clock_now(), 1700000000);
    // Two calls can fall within the same millisecond, so equal values must pass.
    int64_t a = clock_monotonic_ms();
    EXPECT_GE(clock_monotonic_ms(), a);
}

} // namespace
