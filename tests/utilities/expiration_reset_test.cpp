// The expiration reset over a small database: the target date, its tolerance, /E+ and the
// privilege filter, and which records are written.
#include "utilities/expiration_reset.h"

#include "platform/clock.h"
#include "support/db_program.h"
#include "support/editor_keys.h"
#include "support/frame_files.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int32_t DAY = 86400;
constexpr int32_t LAST_CALL = 1109678400; // 1 March 2005 12:00 UTC

// One row of the rule table. Rules builds a baseline record, lets set alter it, runs the reset and
// compares the stored date and the printed count with the last two fields.
struct ResetCase {
    const char *what;
    std::function<void(UserRecord &)> set; // from a user expiring by date, called LAST_CALL
    uint16_t flags;                        // RUN_EXPIRE_PLUS and the filter mode bits
    // Matters only together with one of the filter mode bits in flags; rows without a mode leave
    // it 0.
    uint8_t filter;
    int32_t expire_date; // afterwards
    bool counted;
};

// With 30 days the target is the last call plus 2592000 seconds. A date up to 3600 seconds from it
// stays and 3601 is reset; RUN_EXPIRE_PLUS allows only moves to a later date. An expected date of
// 5 is the baseline value, meaning that the record was passed over. A user who never called has
// last_call 0, so the target is simply 30 * DAY.
const ResetCase CASES[] = {
    {"30 days after the last call", [](UserRecord &r) { r.expire_date = 0; }, 0, 0,
     LAST_CALL + 30 * DAY, true},
    {"within an hour stays", [](UserRecord &r) { r.expire_date = LAST_CALL + 30 * DAY - 3600; }, 0,
     0, LAST_CALL + 30 * DAY - 3600, false},
    {"3601 seconds off is reset",
     [](UserRecord &r) { r.expire_date = LAST_CALL + 30 * DAY + 3601; }, 0, 0, LAST_CALL + 30 * DAY,
     true},
    {"later date moves earlier without +",
     [](UserRecord &r) { r.expire_date = LAST_CALL + 90 * DAY; }, 0, 0, LAST_CALL + 30 * DAY, true},
    {"later date stays with +", [](UserRecord &r) { r.expire_date = LAST_CALL + 90 * DAY; },
     RUN_EXPIRE_PLUS, 0, LAST_CALL + 90 * DAY, false},
    {"earlier date moves later with +", [](UserRecord &r) { r.expire_date = LAST_CALL; },
     RUN_EXPIRE_PLUS, 0, LAST_CALL + 30 * DAY, true},
    {"not expiring by date", [](UserRecord &r) { r.expire_flags = EXPIRE_BY_TIME; }, 0, 0, 5,
     false},
    {"never called", [](UserRecord &r) { r.last_call = 0; }, 0, 0, 30 * DAY, true},
    {"Normal and above takes a Clerk", [](UserRecord &r) { r.privilege = PRIV_CLERK; },
     RUN_PRIV_AND_ABOVE, PRIV_NORMAL, LAST_CALL + 30 * DAY, true},
    {"Normal and above skips a Twit", [](UserRecord &r) { r.privilege = PRIV_TWIT; },
     RUN_PRIV_AND_ABOVE, PRIV_NORMAL, 5, false},
    {"Normal only skips a Worthy", [](UserRecord &r) { r.privilege = PRIV_WORTHY; }, RUN_PRIV_ONLY,
     PRIV_NORMAL, 5, false},
    {"Normal and below takes a Twit", [](UserRecord &r) { r.privilege = PRIV_TWIT; },
     RUN_PRIV_AND_BELOW, PRIV_NORMAL, LAST_CALL + 30 * DAY, true},
};

// Holds no state of its own; it only ties the rows of CASES to the test body below.
class ExpirationReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ExpirationReset, Rules) {
    const ResetCase &c = GetParam();
    TempDir dir;
    UserRecord r = make_record("Some User", 1);
    r.privilege = PRIV_NORMAL;
    r.last_call = LAST_CALL;
    r.expire_flags = EXPIRE_BY_DATE;
    r.expire_date = 5;
    // Runs after the baseline is complete, so a row states only what differs from it.
    c.set(r);
    UserRecord other = make_record("Other", 2);
    DbProgramOptions options;
    options.run_flags = RUN_EXPIRE_REQUESTED | c.flags;
    // The user under test is second in the file, so a write to the wrong position would damage the
    // first record, which is compared byte for byte.
    auto prog = make_db_program(dir, {other, r}, options);
    prog->frame.expire_days = 30;
    prog->frame.priv_filter = c.filter;
    // Has to be read before the reset runs, or the comparison would be with the file's new
    // contents.
    std::string before_other = read_file(dir.path + "USER.DAT").substr(0, RECORD_SIZE);
    std::string out = run_captured([&] { reset_expirations(*prog); });
    UserRecord after = read_record_at(dir.path + "USER.DAT", 2);
    EXPECT_EQ(after.expire_date, c.expire_date) << c.what;
    UserRecord expected = r;
    // The date is the one field allowed to differ; for rows that are passed over this just repeats
    // the value already in r.
    expected.expire_date = c.expire_date;
    EXPECT_EQ(record_difference(expected, after), "") << c.what;
    EXPECT_EQ(read_file(dir.path + "USER.DAT").substr(0, RECORD_SIZE), before_other) << c.what;
    EXPECT_NE(out.find("Checking Expiration Dates... "), std::string::npos) << out;
    // The wording changes with the number: one record is singular, zero is plural.
    EXPECT_NE(out.find(c.counted ? "1 record updated. " : "0 records updated. "), std::string::npos)
        << c.what << "\n"
        << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpirationReset, ::testing::ValuesIn(CASES));

TEST(ExpirationResetRun, NoDayCountChangesNothing) {
    TempDir dir;
    UserRecord r = make_record("Some User", 1);
    r.expire_flags = EXPIRE_BY_DATE;
    DbProgramOptions options;
    options.run_flags = RUN_EXPIRE_REQUESTED;
    auto prog = make_db_program(dir, {r}, options);
    // Zero days means no count was given, so the run must stop with its message before the
    // checking line is printed or a record is written.
    prog->frame.expire_days = 0;
    std::string bytes = read_file(dir.path + "USER.DAT");
    std::string out = run_captured([&] { reset_expirations(*prog); });
    EXPECT_EQ(out, "No Expiration Day Count! ");
    EXPECT_EQ(read_file(dir.path + "USER.DAT"), bytes);
}

TEST(ExpirationResetRun, FixUpsOfSelectedRecordsAreWrittenButNotCounted) {
    TempDir dir;
    UserRecord selected = make_record("Selected", 1);
    selected.calls = 0; // the calls fix-up makes it 1
    UserRecord skipped = make_record("Skipped", 2);
    skipped.calls = 0;
    skipped.privilege = PRIV_TWIT;
    selected.privilege = PRIV_NORMAL;
    DbProgramOptions options;
    // Only users of exactly Normal privilege are selected, which takes in the first record and
    // leaves out the Twit.
    options.run_flags = RUN_EXPIRE_REQUESTED | RUN_PRIV_ONLY;
    auto prog = make_db_program(dir, {selected, skipped}, options);
    prog->frame.expire_days = 30;
    prog->frame.priv_filter = PRIV_NORMAL;
    std::string out = run_captured([&] { reset_expirations(*prog); });
    // The fix-up alone is enough to have a selected record written, although its expiration date
    // was not reset.
    EXPECT_EQ(read_record_at(dir.path + "USER.DAT", 1).calls, 1);
    EXPECT_EQ(read_record_at(dir.path + "USER.DAT", 2).calls, 0) << "skipped: not written";
    // The count covers reset dates only, so the record written for its fix-up does not appear in
    // it.
    EXPECT_NE(out.find("0 records updated. "), std::string::npos) << out;
}

TEST(ExpirationResetRun, ManyRecordsAcrossBlocks) {
    TempDir dir;
    std::vector<UserRecord> records;
    for (uint32_t i = 1; i <= 700; i++) {
        UserRecord r = make_record("U" + std::to_string(i), i);
        // Each user has a different last call, so a date computed from or stored in a neighbouring
        // record would be off by at least a second.
        r.last_call = LAST_CALL + static_cast<int32_t>(i);
        r.expire_flags = i % 3 == 0 ? EXPIRE_BY_DATE : 0;
        records.push_back(r);
    }
    DbProgramOptions options;
    options.run_flags = RUN_EXPIRE_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    prog->frame.expire_days = 10;
    std::string out = run_captured([&] { reset_expirations(*prog); });
    // Every third record of 700 expires by date: 3, 6 and so on up to 699, which makes 233.
    EXPECT_NE(out.find("233 records updated. "), std::string::npos) << out;
    // The four backspaces return the cursor over the four characters of "100%", so the next output
    // overwrites them.
    EXPECT_NE(out.find("100%\b\b\b\b"), std::string::npos);
    std::vector<UserRecord> after = read_all_records(dir.path + "USER.DAT");
    ASSERT_EQ(after.size(), 700u);
    for (uint32_t i = 1; i <= 700; i++) {
        UserRecord expected = records[i - 1];
        // Record 3, for example, must get LAST_CALL + 3 + 864000. The other records are compared
        // as they were, so a stray write to them fails too.
        if (i % 3 == 0) expected.expire_date = expected.last_call + 10 * DAY;
        ASSERT_EQ(record_difference(expected, after[i - 1]), "") << i;
    }
}

} // namespace
