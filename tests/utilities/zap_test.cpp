// The zap in-process: the removal rules one record at a time, the invariants of a zap over many
// generated databases and settings (nothing lost, nothing twice, Fast and Safe alike), the
// per-user files, the save file and the purge log, and the confirmation answers.
#include "utilities/zap.h"

#include "platform/clock.h"
#include "support/db_program.h"
#include "support/editor_keys.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/records.h"
#include "userdb/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>

namespace {

constexpr int64_t DAY = 86400;

// Runs the zap of prog with its standard output captured.
std::string run_zap(Program &prog) {
    return run_captured([&] { zap_database(prog); });
}

// The user IDs of records, in order.
std::vector<uint32_t> ids(const std::vector<UserRecord> &records) {
    std::vector<uint32_t> out;
    for (const UserRecord &r : records)
        out.push_back(r.user_id);
    return out;
}

// A plain user who called an hour ago.
UserRecord recent_user(const std::string &name, uint32_t id) {
    UserRecord r = make_record(name, id);
    r.privilege = PRIV_NORMAL;
    r.last_call = static_cast<int32_t>(clock_now() - 3600);
    return r;
}

// Keys typed one at a time, each only once the program waits for a key (typed ahead, the
// pass's abort check would take them).
void answer_keys(Program &prog, const std::string &keys) {
    use_key_script(prog);
    for (char k : keys)
        script_keys(prog, std::string(1, k), 20);
}

class Zap : public ::testing::Test {
  protected:
    TempDir dir;
    // The time zone is set before every test because one test below switches it, and the others
    // must not inherit that.
    void SetUp() override { clock_set_time_zone("UTC0"); }
    std::string path(const std::string &name) const { return dir.path + name; }
};

// ---- the removal test, one subject record at a time -------------------------------------------

struct RuleCase {
    const char *what;
    int position;                          // 1 or 2: where the subject stands
    std::function<void(UserRecord &)> set; // the subject, from a recent Normal user
    uint16_t flags;                        // RUN_ZAP_CHECK_EXPIRY and the filter mode bits
    int16_t days;                          // zap_days
    uint8_t filter;                        // priv_filter
    bool removed;
    const char *reasons; // the log line's end after the name, when removed
    uint8_t privilege;   // of the subject afterwards, wherever it went
};

// The second argument is in seconds, so callers multiply by DAY: 31 * DAY + 60 means 31 days and
// one minute ago.
void last_call_days_ago(UserRecord &r, int64_t seconds) {
    r.last_call = static_cast<int32_t>(clock_now() - seconds);
}

// The times are worked out inside the lambdas, when the test calls them, and not when this table
// is built; a long run therefore does not shift the limits. With zap_days at 30, the first two
// cases bracket the limit: 30 days 23 hours stays, 31 days and a minute goes.
const RuleCase RULE_CASES[] = {
    {"31 days inactive", 2, [](UserRecord &r) { last_call_days_ago(r, 31 * DAY + 60); }, 0, 30, 0,
     true, " ->  Inactive", PRIV_NORMAL},
    {"30 days 23 hours inactive", 2,
     [](UserRecord &r) { last_call_days_ago(r, 30 * DAY + 23 * 3600); }, 0, 30, 0, false, "",
     PRIV_NORMAL},
    {"zap_days 3 turns inactivity off", 2, [](UserRecord &r) { last_call_days_ago(r, 400 * DAY); },
     0, 3, 0, false, "", PRIV_NORMAL},
    {"Purge overrides the filter", 2,
     [](UserRecord &r) {
         // The filter covers Normal only and this user is a Twit, yet the Purge mark removes him:
         // the filter limits the other rules, not this one.
         r.privilege = PRIV_TWIT;
         r.status = STATUS_PURGE;
     },
     RUN_PRIV_ONLY, 0, PRIV_NORMAL, true, " ->  Purge", PRIV_TWIT},
    {"the filter keeps an inactive Twit", 2,
     [](UserRecord &r) {
         // The same privilege and filter without the Purge mark: 100 days is far over the limit,
         // but the filter shields him.
         r.privilege = PRIV_TWIT;
         last_call_days_ago(r, 100 * DAY);
     },
     RUN_PRIV_ONLY, 30, PRIV_NORMAL, false, "", PRIV_TWIT},
    {"and above takes a Clerk", 2,
     [](UserRecord &r) {
         // Clerk ranks above Normal, so this mode lets the inactivity rule reach him; the next
         // case turns the mode round and he stays.
         r.privilege = PRIV_CLERK;
         last_call_days_ago(r, 100 * DAY);
     },
     RUN_PRIV_AND_ABOVE, 30, PRIV_NORMAL, true, " ->  Inactive", PRIV_CLERK},
    {"and below keeps a Clerk", 2,
     [](UserRecord &r) {
         r.privilege = PRIV_CLERK;
         last_call_days_ago(r, 100 * DAY);
     },
     RUN_PRIV_AND_BELOW, 30, PRIV_NORMAL, false, "", PRIV_CLERK},
    {"record 1 SysOp marked Purge is kept", 1,
     [](UserRecord &r) {
         // The first record is protected by its privilege, not by its position alone: the case
         // after this one has a Normal user there and he is removed.
         r.privilege = PRIV_SYSOP;
         r.status = STATUS_PURGE;
     },
     0, 0, 0, false, "", PRIV_SYSOP},
    {"record 1 Normal marked Purge is removed", 1, [](UserRecord &r) { r.status = STATUS_PURGE; },
     0, 0, 0, true, " ->  Purge", PRIV_NORMAL},
    {"expired by date, demote: demoted and kept", 2,
     [](UserRecord &r) {
         // Demotion without EXPIRE_AXE changes the privilege in the database and leaves the record
         // in place. Nobody is removed, so no save file and no log appear either.
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, false, "", PRIV_DISGRACE},
    {"expired by date, demote and remove: the save file gets the demoted copy", 2,
     [](UserRecord &r) {
         // The demotion comes before the copy to the save file, so the saved record already shows
         // the lower privilege.
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE | EXPIRE_AXE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, true, " ->  Expired", PRIV_DISGRACE},
    {"expired by date alone: kept unchanged", 2,
     [](UserRecord &r) {
         // A date that has passed does nothing by itself; the flags have to name an action as
         // well.
         r.expire_flags = EXPIRE_BY_DATE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, false, "", PRIV_NORMAL},
    {"a user already at the expired privilege becomes Twit", 2,
     [](UserRecord &r) {
         // Demoting to the privilege he already has would change nothing, so he drops one step
         // further, to Twit.
         r.privilege = PRIV_DISGRACE;
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, false, "", PRIV_TWIT},
    {"a Hidden user is never demoted", 2,
     [](UserRecord &r) {
         // The demotion would lower a Hidden user too if only the expiry flags counted; his
         // privilege exempts him.
         r.privilege = PRIV_HIDDEN;
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, false, "", PRIV_HIDDEN},
    {"expired by time and by date: two reasons", 2,
     [](UserRecord &r) {
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_BY_TIME | EXPIRE_AXE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
         // Time used equal to the time allowed already counts as expired. Both limits are reached,
         // and each adds its own word to the log line, hence the repeated "Expired".
         r.expire_minutes = 600;
         r.expire_used = 600;
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, true, " ->  Expired Expired", PRIV_NORMAL},
    {"a date not yet reached", 2,
     [](UserRecord &r) {
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_AXE;
         // The same flags as an expired user who would be removed, but the date is a day ahead, so
         // the flags alone must not remove him.
         r.expire_date = static_cast<int32_t>(clock_now() + DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 0, 0, false, "", PRIV_NORMAL},
    {"without the expiration check an expired user stays", 2,
     [](UserRecord &r) {
         // Date, demotion and removal are all due here, but the run lacks RUN_ZAP_CHECK_EXPIRY, so
         // neither the record nor its privilege changes.
         r.expire_flags = EXPIRE_BY_DATE | EXPIRE_AXE | EXPIRE_DEMOTE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
     },
     0, 0, 0, false, "", PRIV_NORMAL},
    {"expired, kept by the mark, removed as inactive with both reasons", 2,
     [](UserRecord &r) {
         // Expiry without an action does not remove him, but its reason is remembered. When
         // inactivity then does (40 days against 30), the log names both, in the order in which
         // they were found.
         r.expire_flags = EXPIRE_BY_DATE;
         r.expire_date = static_cast<int32_t>(clock_now() - DAY);
         last_call_days_ago(r, 40 * DAY);
     },
     RUN_ZAP_CHECK_EXPIRY, 30, 0, true, " ->  Expired Inactive", PRIV_NORMAL},
};

class ZapRules : public Zap, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ZapRules, RemovesOrKeepsTheSubject) {
    const RuleCase &c = GetParam();
    // Method 1 is Fast and 2 is Safe.
    for (uint8_t method : {1, 2}) {
        // Each method gets a board of its own, because the first zap changes the database and
        // leaves files behind.
        TempDir board;
        UserRecord subject = recent_user("Sub Ject", 77);
        c.set(subject);
        UserRecord other = recent_user("Other User", 5);
        // When the subject stands second, record 1 is made a SysOp, so that it stays whatever the
        // settings of the case are. When the subject stands first, the other user is a recent
        // Normal one.
        if (c.position == 2) other.privilege = PRIV_SYSOP;
        std::vector<UserRecord> records = c.position == 1 ? std::vector<UserRecord>{subject, other}
                                                          : std::vector<UserRecord>{other, subject};
        DbProgramOptions options;
        options.run_flags = RUN_ZAP_REQUESTED | c.flags;
        options.method = method;
        auto prog = make_db_program(board, records, options);
        prog->frame.zap_days = c.days;
        prog->frame.priv_filter = c.filter;
        std::string out = run_zap(*prog);
        // The program's own output goes into every failure message, since the case name alone
        // would not show what the zap decided.
        std::string what = std::string(c.what) + (method == 2 ? " (Safe)" : " (Fast)") + "\n" + out;
        std::vector<UserRecord> db = read_all_records(board.path + "USER.DAT");
        std::vector<UserRecord> save = read_all_records(board.path + "USER.SAV");
        std::vector<std::string> log = crlf_lines(board.path + "USER.DEL");
        if (c.removed) {
            // Asserted, not merely expected, because save[0] is read below and must exist.
            ASSERT_EQ(ids(db), std::vector<uint32_t>{5}) << what;
            ASSERT_EQ(ids(save), std::vector<uint32_t>{77}) << what;
            EXPECT_EQ(save[0].privilege, c.privilege) << what;
            ASSERT_EQ(log.size(), 1u) << what;
            // Only the end is compared: the line begins with the time of the removal, which
            // varies.
            EXPECT_TRUE(log[0].ends_with("DARO Removed: Sub Ject" + std::string(c.reasons)))
                << log[0] << "\n"
                << what;
            EXPECT_NE(out.find(" 1 Record Removed. "), std::string::npos) << what;
        } else {
            ASSERT_EQ(db.size(), 2u) << what;
            // The position counts from 1, the vector from 0.
            const UserRecord &kept = db[c.position - 1];
            EXPECT_EQ(kept.user_id, 77u) << what;
            EXPECT_EQ(kept.privilege, c.privilege) << what;
            // The privilege is the one field a zap may change in a kept record. It is set to the
            // expected value first, and then the whole record has to match.
            UserRecord expected = subject;
            expected.privilege = c.privilege;
            EXPECT_EQ(record_difference(expected, kept), "") << what;
            // When nobody is removed, the save file and the log must not even exist, rather than
            // be left behind with no content.
            EXPECT_FALSE(std::filesystem::exists(board.path + "USER.SAV")) << "empty: " << what;
            EXPECT_FALSE(std::filesystem::exists(board.path + "USER.DEL")) << "empty: " << what;
            EXPECT_NE(out.find(" 0 Records Removed. "), std::string::npos) << what;
        }
        EXPECT_EQ(prog->store.current_record, 1) << what;
        // The temporary database must be gone whichever method ran and whatever it decided.
        EXPECT_FALSE(std::filesystem::exists(board.path + "USER.$U$")) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZapRules, ::testing::ValuesIn(RULE_CASES));

// ---- invariants over generated databases ------------------------------------------------------

// A generated user: any privilege, last call up to 90 days back, now and then Purge or expiring.
UserRecord generated_user(std::mt19937 &rng, uint32_t id) {
    UserRecord r = recent_user("User " + std::to_string(id), id);
    static const uint8_t privileges[] = {PRIV_TWIT,       PRIV_DISGRACE, PRIV_LIMITED,
                                         PRIV_NORMAL,     PRIV_WORTHY,   PRIV_CLERK,
                                         PRIV_ASST_SYSOP, PRIV_SYSOP,    PRIV_HIDDEN};
    r.privilege = privileges[rng() % std::size(privileges)];
    r.last_call = static_cast<int32_t>(clock_now() - static_cast<int64_t>(rng() % (90 * DAY)));
    if (rng() % 6 == 0) r.status = STATUS_PURGE;
    // This replaces the status instead of adding to it, so some users just marked Purge lose that
    // mark again.
    if (rng() % 9 == 0) r.status = STATUS_REUSE;
    if (rng() % 4 == 0) {
        // The 0 stands for an expiry that names no action, which must leave the user alone.
        static const uint8_t actions[] = {0, EXPIRE_DEMOTE, EXPIRE_AXE, EXPIRE_DEMOTE | EXPIRE_AXE};
        r.expire_flags = static_cast<uint8_t>(EXPIRE_BY_DATE | actions[rng() % 4]);
        // The date falls anywhere from 20 days ago to just under 20 days ahead, so about half of
        // these users have expired.
        r.expire_date =
            static_cast<int32_t>(clock_now() + static_cast<int64_t>(rng() % (40 * DAY)) - 20 * DAY);
    }
    return r;
}

// What one zap left behind.
struct ZapOutcome {
    std::vector<UserRecord> db, save;
    std::vector<std::string> log;
    std::string out;
};

// Works on a board of its own and leaves the records passed in untouched, so two calls with the
// same arguments start from equal databases and their outcomes can be compared.
ZapOutcome zap_copy(const std::vector<UserRecord> &records, uint8_t method, uint16_t flags,
                    int16_t days, uint8_t filter) {
    TempDir board;
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED | flags;
    options.method = method;
    // The per-user files have tests of their own; here the database does not count as the board's.
    options.live = false;
    auto prog = make_db_program(board, records, options);
    prog->frame.zap_days = days;
    prog->frame.priv_filter = filter;
    ZapOutcome o;
    o.out = run_zap(*prog);
    o.db = read_all_records(board.path + "USER.DAT");
    // A zap that removes nobody writes no save file; the callers rely on that reading as an empty
    // list.
    o.save = read_all_records(board.path + "USER.SAV");
    o.log = crlf_lines(board.path + "USER.DEL");
    return o;
}

// The record as it is apart from a demotion.
UserRecord without_privilege(UserRecord r) {
    r.privilege = 0;
    return r;
}

// Both methods zap the same generated records. The Fast result is checked against the old records,
// and the Safe result then against the Fast one, so that the rules are spelled out only once.
TEST_F(Zap, NothingIsLostOrDuplicatedOverManyDatabasesAndSettings) {
    static const uint16_t modes[] = {0, RUN_PRIV_ONLY, RUN_PRIV_AND_ABOVE, RUN_PRIV_AND_BELOW};
    // Counts how often Fast removed everybody, the case in which the two methods differ. The last
    // check makes sure it came up at all.
    int corners = 0;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        std::mt19937 rng(seed);
        // From 0 to 89 records, so the empty database is within reach; every tenth seed gets 300
        // to 599 instead.
        uint32_t count = rng() % 90;
        if (seed % 10 == 0) count = 300 + rng() % 300; // beyond one block of the pass
        std::vector<UserRecord> old;
        for (uint32_t i = 1; i <= count; i++)
            old.push_back(generated_user(rng, 1000 + i));
        uint16_t flags = (rng() % 2 ? RUN_ZAP_CHECK_EXPIRY : 0) | modes[rng() % 4];
        // About one run in three has a limit of 0 and the others draw from 0 to 59, so inactivity
        // is tested with strict and with lenient limits.
        int16_t days = static_cast<int16_t>(rng() % 3 == 0 ? 0 : rng() % 60);
        // The mask 0x0700 covers the filter mode bits. Without a mode there is no filter privilege
        // to set.
        uint8_t filter = (flags & 0x0700) ? PRIV_NORMAL : 0;
        // The privilege is lowered to Normal along with the Purge mark, because a SysOp in record
        // 1 would be kept and the database would not come out empty.
        if (seed % 7 == 0) { // everyone goes
            for (UserRecord &r : old)
                r.status = STATUS_PURGE, r.privilege = PRIV_NORMAL;
        }
        std::string what =
            "seed " + std::to_string(seed) + ", " + std::to_string(count) + " records";
        ZapOutcome fast = zap_copy(old, 1, flags, days, filter);
        ZapOutcome safe = zap_copy(old, 2, flags, days, filter);

        // Kept records in their old order, removed ones appended in theirs, each exactly once.
        const std::vector<UserRecord> &removed = fast.save;
        const std::vector<UserRecord> &kept = fast.db;
        // The sizes have to add up before the walk below. It looks for each old record in the
        // results, so it would not notice a surplus record at the end of either list.
        ASSERT_EQ(kept.size() + removed.size(), old.size()) << what;
        // Two cursors walk the kept and the removed records while the loop walks the old ones. If
        // 1002 goes out of 1001, 1002 and 1003, then k takes 1001, s takes 1002 and k takes 1003.
        // A lost, doubled or misplaced record leaves its ID at neither cursor or at both.
        size_t k = 0, s = 0;
        for (const UserRecord &r : old) {
            bool in_kept = k < kept.size() && kept[k].user_id == r.user_id;
            bool in_save = s < removed.size() && removed[s].user_id == r.user_id;
            ASSERT_NE(in_kept, in_save) << what << ": user " << r.user_id;
            // Only the cursor that matched moves on.
            const UserRecord &now = in_kept ? kept[k++] : removed[s++];
            EXPECT_EQ(record_difference(without_privilege(r), without_privilege(now)), "")
                << what << ": only a demotion may change a record";
            // The address comparison works because the loop variable is a reference into old. The
            // privilege is the one after the zap, so a SysOp in record 1 who was demoted on expiry
            // no longer counts as protected.
            bool protected_first = &r == &old[0] && now.privilege >= PRIV_ASST_SYSOP;
            if (protected_first) {
                EXPECT_TRUE(in_kept) << what << ": record 1 of the SysOps stays";
            } else if (r.status & STATUS_PURGE) {
                EXPECT_TRUE(in_save) << what << ": Purge removes " << r.user_id;
            }
        }
        // One log line for each removed user, in the save file's order.
        ASSERT_EQ(fast.log.size(), removed.size()) << what;
        // The sizes were asserted to be equal just before, so the log can be indexed along with
        // the removed users.
        for (size_t i = 0; i < removed.size(); i++)
            EXPECT_NE(fast.log[i].find("DARO Removed: " + field_text(removed[i].name) + " -> "),
                      std::string::npos)
                << what;

        // Safe gives the same files, except that keeping nobody leaves the database as it was.
        EXPECT_EQ(ids(safe.save), ids(fast.save)) << what;
        // Only the number of lines is compared, as their time stamps may differ between the two
        // runs.
        EXPECT_EQ(safe.log.size(), fast.log.size()) << what;
        // Here Fast leaves an empty database, while Safe keeps the old one. The save files still
        // agree, so the removed users then stand in both of Safe's files.
        if (kept.empty() && !removed.empty()) {
            corners++;
            // Compared with the old records, not with demoted ones: the database has to be as it
            // was in every field.
            ASSERT_EQ(safe.db.size(), old.size()) << what;
            for (size_t i = 0; i < old.size(); i++)
                EXPECT_EQ(record_difference(old[i], safe.db[i]), "") << what;
        } else {
            ASSERT_EQ(safe.db.size(), fast.db.size()) << what;
            for (size_t i = 0; i < fast.db.size(); i++)
                EXPECT_EQ(record_difference(fast.db[i], safe.db[i]), "") << what;
        }
        for (size_t i = 0; i < safe.save.size(); i++)
            EXPECT_EQ(record_difference(fast.save[i], safe.save[i]), "") << what;
    }
    // Without this the branch above could stop being reached, say after a change to the generator,
    // and nobody would notice.
    EXPECT_GT(corners, 0) << "the corner of a Safe zap that keeps nobody was reached";
}

// ---- per-user files ---------------------------------------------------------------------------

TEST_F(Zap, RemovedUsersFilesRetireAndKeptUsersFilesMoveDown) {
    // Users 3, 5 and 7 go, so 4 becomes record 3, 6 becomes 4, 8 becomes 5 and 9 becomes 6. Each
    // ID equals the old record number, which makes the moves easy to follow.
    std::vector<UserRecord> records;
    for (uint32_t i = 1; i <= 9; i++) {
        records.push_back(recent_user("User " + std::to_string(i), i));
        if (i == 3 || i == 5 || i == 7) records.back().status = STATUS_PURGE;
    }
    // Each file holds its first name, so its contents tell whose it was after the renaming. The
    // mix covers removed and kept users with one file and with two, and an .OLD file that is
    // already there.
    for (const char *name : {"3.BBS", "4.BBS", "4.GBS", "5.BBS", "5.GBS", "6.BBS", "6.GBS", "7.BBS",
                             "7.OLD", "8.BBS", "9.BBS", "9.GBS"})
        write_file(path(name), std::string("was ") + name);
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    run_zap(*prog);
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 2, 4, 6, 8, 9}));
    // A removed user's .BBS becomes .OLD, which frees the name for the user who moves down: 3.BBS
    // turns into 3.OLD and then 4.BBS into 3.BBS. The .GBS of a removed user is not retired. Thus
    // 5.GBS stays, and nobody needs its name, since user 8, the new number 5, has no .GBS.
    const struct {
        const char *name;
        const char *holds; // "" for no such file
    } expected[] = {
        {"3.OLD", "was 3.BBS"}, {"5.OLD", "was 5.BBS"},
        {"7.OLD", "was 7.BBS"}, // an older .OLD gives way
        {"3.BBS", "was 4.BBS"}, {"3.GBS", "was 4.GBS"},
        {"4.BBS", "was 6.BBS"}, {"4.GBS", "was 6.GBS"},
        {"5.BBS", "was 8.BBS"}, {"6.BBS", "was 9.BBS"},
        {"6.GBS", "was 9.GBS"}, {"5.GBS", "was 5.GBS"}, // a removed user's .GBS stays
        {"7.BBS", ""},          {"8.BBS", ""},
        {"9.BBS", ""},          {"9.GBS", ""},
    };
    // A missing file reads as an empty string, so one comparison covers both kinds of row.
    for (const auto &e : expected)
        EXPECT_EQ(read_file(path(e.name)), e.holds) << e.name;
}

// User C moves from record 3 to 2. The .GBS of the removed B still holds the name 2.GBS, so C's
// .GBS cannot follow and must not overwrite it, while the .BBS moves freely. The two files of C
// then carry different numbers.
TEST_F(Zap, AKeptUsersFileKeepsItsNameWhenTheNewOneIsTaken) {
    std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2),
                                       recent_user("C", 3)};
    records[1].status = STATUS_PURGE;
    write_file(path("2.GBS"), "of B");
    write_file(path("3.GBS"), "of C");
    write_file(path("3.BBS"), "bbs of C");
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    run_zap(*prog);
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(read_file(path("2.BBS")), "bbs of C");
    EXPECT_EQ(read_file(path("2.GBS")), "of B");
    EXPECT_EQ(read_file(path("3.GBS")), "of C");
}

TEST_F(Zap, FilesSpelledInAnyCaseFollowTheirUsersPastUsersWithoutFiles) {
    // Only users 7 and 9 of nine have files; users 2 and 8 go.
    std::vector<UserRecord> records;
    for (uint32_t i = 1; i <= 9; i++)
        records.push_back(recent_user("U" + std::to_string(i), i));
    // User 7 moves down by one place to 6, and user 9 by two places to 7, because 2 and 8 both
    // stood before him.
    records[1].status = STATUS_PURGE;
    records[7].status = STATUS_PURGE;
    // The names differ in case from what the program builds, so they are found only if case is
    // ignored. Afterwards they have the program's upper-case spelling.
    write_file(path("7.bbs"), "bbs of 7");
    write_file(path("9.Gbs"), "gbs of 9");
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    run_zap(*prog);
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))),
              (std::vector<uint32_t>{1, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(read_file(path("6.BBS")), "bbs of 7");
    EXPECT_EQ(read_file(path("7.GBS")), "gbs of 9");
    // Neither the old spellings nor .OLD files remain; a removed user without files leaves nothing
    // to retire.
    for (const char *gone : {"7.bbs", "9.Gbs", "2.OLD", "8.OLD"})
        EXPECT_FALSE(std::filesystem::exists(path(gone))) << gone;
}

TEST_F(Zap, FilesOfADatabaseThatIsNotTheBoardsStayPut) {
    std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2),
                                       recent_user("C", 3)};
    records[1].status = STATUS_PURGE;
    write_file(path("2.BBS"), "two");
    write_file(path("3.BBS"), "three");
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    // The numbers in the file names belong to the board's own records, so a zap of some other
    // database must not rename them. The records are still removed and closed up as usual.
    options.live = false;
    auto prog = make_db_program(dir, records, options);
    run_zap(*prog);
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(read_file(path("2.BBS")), "two");
    EXPECT_EQ(read_file(path("3.BBS")), "three");
}

// ---- save file, purge log, criteria ------------------------------------------------------------

TEST_F(Zap, FolderNamedInUpperCaseFindsTheFilesAsSpelledOnDisk) {
    for (uint8_t method : {1, 2}) {
        TempDir board;
        // As start-up names the current folder: upper case, whatever the disk says.
        std::string upper = board.path;
        // Only the letters a to z change; digits and separators stay as they are.
        for (char &ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // If the folder's name had no lower-case letter, both spellings would be the same and the
        // test would prove nothing.
        ASSERT_NE(upper, board.path);
        std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2),
                                           recent_user("C", 3)};
        records[1].status = STATUS_PURGE;
        // The old files are there before the zap, in lower case, so that it has something to find.
        // A program that missed them would start new ones in upper case.
        write_user_file(board.path + "user.sav", {recent_user("Older", 9)});
        write_file(board.path + "user.del", "older line\r\n");
        DbProgramOptions options;
        options.run_flags = RUN_ZAP_REQUESTED;
        options.method = method;
        auto prog = make_db_program(board, records, options);
        // Set after the program is made, so that the database is opened by its real path and only
        // the zap meets the upper-case one.
        set_field_text(prog->config.user_path, sizeof prog->config.user_path, upper);
        run_zap(*prog);
        EXPECT_EQ(ids(read_all_records(board.path + "USER.DAT")), (std::vector<uint32_t>{1, 3}))
            << int{method};
        // User 9 was there before and comes first, which shows that the old save file was appended
        // to and not replaced.
        EXPECT_EQ(ids(read_all_records(board.path + "user.sav")), (std::vector<uint32_t>{9, 2}))
            << int{method};
        // The old line, the blank line between runs, the new one.
        EXPECT_EQ(crlf_lines(board.path + "user.del").size(), 3u) << int{method};
        // No second file may stand beside the lower-case ones, and the temporary database must not
        // be left over.
        for (const char *none : {"USER.SAV", "USER.DEL", "USER.$U$"})
            EXPECT_FALSE(std::filesystem::exists(board.path + none)) << none << " " << int{method};
    }
}

TEST_F(Zap, SecondZapAppendsToTheSaveFileAndSeparatesItsLogLines) {
    std::vector<UserRecord> records = {recent_user("First Kept", 1), recent_user("Gone Once", 2),
                                       recent_user("Second Kept", 3), recent_user("Gone Twice", 4)};
    // Only user 2 is marked now. User 4 gets his mark between the two runs, so that each run
    // removes exactly one.
    records[1].status = STATUS_PURGE;
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    run_zap(*prog);
    // Asserted because the next step takes the third record, which has to be user 4.
    ASSERT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 3, 4}));
    // The second run finds the save file and appends, as a batch run does.
    prog->store.record_buffer = read_all_records(path("USER.DAT"))[2];
    // User 4 is now record 3, so he is marked in the buffer and written back to that position
    // through the handle the program already has open.
    prog->store.record_buffer.status = STATUS_PURGE;
    // The buffer was filled directly and not by an edit, so the change flag has to be set by hand
    // before the write.
    prog->store.record_dirty = true;
    write_record(*prog, prog->store.db_handle, 3);
    run_zap(*prog);
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(ids(read_all_records(path("USER.SAV"))), (std::vector<uint32_t>{2, 4}));
    std::vector<std::string> log = crlf_lines(path("USER.DEL"));
    // One line for each removal and an empty one between the runs.
    ASSERT_EQ(log.size(), 3u) << read_file(path("USER.DEL"));
    // The group captures the name. The rest fixes the form of the line: a plus sign, day, month,
    // time of day, and the two spaces before the reason.
    std::regex line(R"(\+ \d\d [A-Z][a-z]{2} \d\d:\d\d:\d\d DARO Removed: (.*) ->  Purge)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log[0], m, line)) << log[0];
    EXPECT_EQ(m[1], "Gone Once");
    EXPECT_EQ(log[1], "") << "one empty line between runs";
    ASSERT_TRUE(std::regex_match(log[2], m, line)) << log[2];
    EXPECT_EQ(m[1], "Gone Twice");
}

TEST_F(Zap, LogLineShowsTheLocalTimeOfTheRemoval) {
    // A zone away from UTC, because with UTC0 a log written in universal time would pass as well.
    clock_set_time_zone("EST5EDT");
    std::vector<UserRecord> records = {recent_user("Kept", 1), recent_user("JOHN SMITH", 2)};
    records[1].last_call = static_cast<int32_t>(clock_now() - 40 * DAY);
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    auto prog = make_db_program(dir, records, options);
    prog->frame.zap_days = 30;
    // Read just before the zap starts, so the line is written in this second or soon after it.
    int64_t before = clock_now();
    run_zap(*prog);
    std::vector<std::string> log = crlf_lines(path("USER.DEL"));
    ASSERT_EQ(log.size(), 1u);
    // The stamp of the second the line was written, or of the next one.
    std::vector<std::string> stamps;
    for (int64_t t : {before, before + 1}) {
        struct tm local = clock_local_time(t);
        char text[64];
        // The expected text is built whole, so the name and the reason are checked along with the
        // stamp.
        clock_format(text, sizeof text, "+ %d %b %H:%M:%S DARO Removed: JOHN SMITH ->  Inactive",
                     &local);
        stamps.push_back(text);
    }
    EXPECT_TRUE(log[0] == stamps[0] || log[0] == stamps[1]) << log[0];
    // Past the line there is only its own line ending: a first run writes no blank separator line.
    EXPECT_EQ(read_file(path("USER.DEL")).substr(log[0].size()), "\r\n");
}

// The line lists only what is in force. A limit of 3 days is not mentioned, because it turns the
// inactivity rule off, while 30 is. A filter privilege without a mode ends in a question mark.
TEST_F(Zap, CriteriaLine) {
    const struct {
        uint16_t flags;
        int16_t days;
        uint8_t filter;
        const char *line;
    } cases[] = {
        {0, 0, 0, "Zap: Purge \n Checking Records... "},
        {0, 3, 0, "Zap: Purge \n"},
        {RUN_ZAP_CHECK_EXPIRY, 0, 0, "Zap: Purge, Expire check \n"},
        {RUN_ZAP_CHECK_EXPIRY, 30, 0, "Zap: Purge, Expire check, 30 days or more \n"},
        {RUN_PRIV_AND_ABOVE, 30, PRIV_NORMAL,
         "Zap: Purge, 30 days or more, Normal Priv & above \n"},
        {RUN_ZAP_CHECK_EXPIRY | RUN_PRIV_ONLY, 0, PRIV_TWIT,
         "Zap: Purge, Expire check, Twit Priv only \n"},
        {RUN_PRIV_AND_BELOW, 0, PRIV_CLERK, "Zap: Purge, Clerk Priv & below \n"},
        {0, 0, PRIV_CLERK, "Zap: Purge, Clerk Priv? \n"},
    };
    for (const auto &c : cases) {
        TempDir board;
        DbProgramOptions options;
        options.run_flags = RUN_ZAP_REQUESTED | c.flags;
        auto prog = make_db_program(board, {recent_user("A", 1)}, options);
        prog->frame.zap_days = c.days;
        prog->frame.priv_filter = c.filter;
        std::string out = run_zap(*prog);
        // The line break in front and the one at the end of each expected text make the match
        // cover the whole line, so an extra criterion would fail it.
        EXPECT_NE(out.find(std::string("\n") + c.line), std::string::npos) << out;
    }
}

TEST_F(Zap, SaveFileNamedAsTheDatabaseAbortsBeforeAnything) {
    DbProgramOptions options;
    options.run_flags = RUN_ZAP_REQUESTED;
    // Spelled in another case than USER.DAT, so the two names match only when case is ignored.
    options.save_file = "user.dat";
    std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2)};
    records[1].status = STATUS_PURGE;
    auto prog = make_db_program(dir, records, options);
    std::string out = run_zap(*prog);
    EXPECT_NE(out.find("Save File and Database Names Match!  Aborting Purge. "), std::string::npos);
    // User 2 is marked Purge and would have gone; his presence shows that the zap stopped before
    // it touched the records.
    EXPECT_EQ(ids(read_all_records(path("USER.DAT"))), (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(std::filesystem::exists(path("user.DEL")));
}

TEST_F(Zap, UserOnlineStopsAnInteractiveZap) {
    std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2)};
    records[1].status = STATUS_PURGE;
    auto prog = make_db_program(dir, records);
    // The marker and the last-user file carry the same number, 3, and together they say that user
    // A is on the board.
    write_active_marker(dir.path + "STATUS/", 3);
    write_last_user(dir.path + "STATUS/", 3, records[0]);
    type_keys(*prog, "\r");
    run_captured([&] { zap_database(*prog); });
    // B is marked Purge and is not the one online, but the zap stops as a whole and does not
    // merely skip A.
    EXPECT_EQ(read_all_records(path("USER.DAT")).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path("USER.SAV")));
}

// ---- the dialog and the confirmation ------------------------------------------------------------

// An interactive zap over six users (2 a Twit), those of purge marked Purge, answered with keys.
struct DialogCase {
    const char *keys;
    std::vector<uint32_t> purge;
    std::vector<uint32_t> kept;
    std::vector<uint32_t> saved;
};

// In the first case 2 is removed, 3 kept and 4 removed, and Esc at 5 ends the questions; what was
// already decided still takes effect. In the last one y opens the range question, N and a choose
// Normal and above, and n turns confirmation off. User 2 is a Twit outside that range, but his
// Purge mark removes him.
TEST_F(Zap, ConfirmationAnswers) {
    const std::vector<uint32_t> middle = {2, 3, 4, 5};
    const DialogCase cases[] = {
        // days: Enter; expiry: Enter; range: Enter; confirm: Enter; then the answers.
        {"\r\r\r\ryny\x1b",
         middle,
         {1, 3, 5, 6},
         {2, 4}},                                       // Esc at the fourth keeps it and the rest
        {"\r\r\r\rnA", middle, {1, 2, 6}, {3, 4, 5}},   // all: no more questions
        {"\r\r\rn", middle, {1, 6}, {2, 3, 4, 5}},      // confirmation off
        {"\r\r\r\x1b", middle, {1, 2, 3, 4, 5, 6}, {}}, // Esc at the confirmation question
        {"\x1b", middle, {1, 2, 3, 4, 5, 6}, {}},       // Esc at the first question
        {"\r\ryNan", {2}, {1, 3, 4, 5, 6}, {2}},        // Normal & above: Purge wins anyway
    };
    for (const DialogCase &c : cases) {
        TempDir board;
        std::vector<UserRecord> records;
        for (uint32_t i = 1; i <= 6; i++) {
            records.push_back(recent_user("User " + std::to_string(i), i));
            // The count is used as a membership test: 1 when the user is on the list, 0 when not.
            if (std::count(c.purge.begin(), c.purge.end(), i)) records.back().status = STATUS_PURGE;
        }
        records[1].privilege = PRIV_TWIT;
        auto prog = make_db_program(board, records);
        answer_keys(*prog, c.keys);
        run_captured([&] { zap_database(*prog); });
        EXPECT_EQ(ids(read_all_records(board.path + "USER.DAT")), c.kept) << c.keys;
        EXPECT_EQ(ids(read_all_records(board.path + "USER.SAV")), c.saved) << c.keys;
        // A key that is left over would mean that the dialog ended earlier than the case expects.
        EXPECT_TRUE(keys_all_read(*prog)) << c.keys;
        EXPECT_EQ(prog->store.current_record, 1) << c.keys;
    }
}

TEST_F(Zap, DialogSetsTheRunValues) {
    std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2)};
    auto prog = make_db_program(dir, records);
    // 45 and Enter set the days, n declines the expiration check, y asks for a privilege range, T
    // picks Twit and o picks "only".
    answer_keys(*prog, "45\rnyTo\x1b"); // Esc at the confirmation question
    run_captured([&] { zap_database(*prog); });
    // The answers stay in the frame although Esc stopped the zap afterwards, which is how the test
    // can read them.
    EXPECT_EQ(prog->frame.zap_days, 45);
    EXPECT_FALSE(prog->frame.run_flags & RUN_ZAP_CHECK_EXPIRY);
    EXPECT_EQ(prog->frame.priv_filter, PRIV_TWIT);
    // The mask leaves just the mode bits, so this also shows that no second mode is set.
    EXPECT_EQ(prog->frame.run_flags & 0x0700, RUN_PRIV_ONLY);
}

TEST_F(Zap, ExistingSaveFileIsOverwrittenOrAppendedToAsAnswered) {
    // Enter alone has to act like "a", so the default keeps the older records.
    for (const char *answer : {"o", "a", "\r"}) {
        TempDir board;
        std::vector<UserRecord> records = {recent_user("A", 1), recent_user("B", 2)};
        records[1].status = STATUS_PURGE;
        write_user_file(board.path + "USER.SAV", {recent_user("Older", 9)});
        auto prog = make_db_program(board, records);
        // Three times Enter and then n for no confirmation lead up to the question about the save
        // file, which the last key answers.
        answer_keys(*prog, std::string("\r\r\rn") + answer);
        run_captured([&] { zap_database(*prog); });
        // Overwriting leaves only the newly removed user 2; appending puts him after the older 9.
        std::vector<uint32_t> expected =
            *answer == 'o' ? std::vector<uint32_t>{2} : std::vector<uint32_t>{9, 2};
        EXPECT_EQ(ids(read_all_records(board.path + "USER.SAV")), expected) << answer;
    }
}

} // namespace
