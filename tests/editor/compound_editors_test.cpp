/*
 * Feeds scripted key presses to the prompts that edit a user record's privilege, keys, public
 * items, expiry and call times, and checks what ends up in the record. A test sets up the record
 * held in the program's store, queues the keys with type_keys, then calls the editor, which takes
 * its answers from that queue. Three things are then compared: the stored value, the dirty mark
 * that tells whether the record was changed, and in many tests whether the script was read to its
 * end. Tests that try several scripts in a loop call SetUp again before each one, so that no
 * script sees the edits of the one before.
 */
#include "editor/compound_editors.h"

#include "frame/run_end.h"
#include "platform/clock.h"
#include "program.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Seconds in a day. Adding multiples of it to a midnight gives another midnight only because SetUp
// selects UTC, which has no 23- or 25-hour days.
constexpr int64_t DAY = 86400;

// Midnight at the start of today, local time.
int64_t today_midnight() {
    // tm counts years from 1900 and months from 0, while local_time takes the calendar numbers,
    // hence the two corrections.
    struct tm t = clock_local_time(clock_now());
    return local_time(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Shared by every suite here. The parameterised suites derive from it, so each of their cases
// starts from the record that SetUp builds.
class CompoundEditors : public ::testing::Test {
  protected:
    std::unique_ptr<Program> prog = make_program();
    // The record as SetUp left it. Comparing against it proves that an abandoned edit touched no
    // field, but only in tests that don't change the record themselves after SetUp.
    UserRecord before = {};

    // Also called by hand in the middle of tests. It then keeps the same Program and only puts
    // back the record, the dirty mark and the snapshot, so it must assign everything a script
    // could have changed.
    void SetUp() override {
        clock_set_time_zone("UTC0");
        capture_screen(*prog);
        UserRecord &r = rec();
        r = make_record("Ann Example", 77);
        r.keys = 0x00000001;
        r.sections = 0x80000000;
        // The expiry fields start non-zero on purpose: a date in 2001, 600 minutes and the demote
        // action. A test can then tell a value that was kept from one that was cleared.
        r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
        r.expire_date = 1000000000;
        r.expire_minutes = 600;
        prog->store.record_dirty = false;
        // Must stay the last step, or the snapshot would differ from the record that the editor
        // gets.
        before = r;
    }

    UserRecord &rec() { return prog->store.record_buffer; }
    bool dirty() const { return prog->store.record_dirty; }
};

// ---- edit_privilege -------------------------------------------------------------------------

struct PrivilegeCase {
    uint8_t start;
    const char *keys;
    // What edit_privilege returns: 1 for a new level, 0 when the level stays as it was, -1 for
    // Esc.
    int result;
    uint8_t code;
};

class PrivilegeKeys : public CompoundEditors,
                      public ::testing::WithParamInterface<PrivilegeCase> {};

TEST_P(PrivilegeKeys, StoresTheCodeOfTheLetter) {
    const PrivilegeCase &c = GetParam();
    // The editor writes through a reference, so a local variable is enough and the record's own
    // privilege plays no part.
    uint8_t privilege = c.start;
    type_keys(*prog, c.keys);
    EXPECT_EQ(edit_privilege(*prog, privilege), c.result);
    EXPECT_EQ(privilege, c.code);
    EXPECT_TRUE(keys_all_read(*prog));
    EXPECT_FALSE(dirty()) << "the caller decides about record_dirty";
}

// The N row starts from 0x10 because picking the level already held returns 0, as the later row
// with N at 0x50 shows.
INSTANTIATE_TEST_SUITE_P(
    Letters, PrivilegeKeys,
    ::testing::Values(PrivilegeCase{0x50, "S", 1, 0xD0}, PrivilegeCase{0x50, "A", 1, 0xB0},
                      PrivilegeCase{0x50, "C", 1, 0xA0}, PrivilegeCase{0x50, "E", 1, 0x90},
                      PrivilegeCase{0x50, "F", 1, 0x80}, PrivilegeCase{0x50, "P", 1, 0x70},
                      PrivilegeCase{0x50, "W", 1, 0x60}, PrivilegeCase{0x10, "N", 1, 0x50},
                      PrivilegeCase{0x50, "L", 1, 0x40}, PrivilegeCase{0x50, "D", 1, 0x30},
                      PrivilegeCase{0x50, "T", 1, 0x10}, PrivilegeCase{0x50, "H", 1, 0xE0},
                      PrivilegeCase{0x50, "h", 1, 0xE0},     // letters come upper-cased
                      PrivilegeCase{0x50, "N", 0, 0x50},     // the current level
                      PrivilegeCase{0x50, "\r", 0, 0x50},    // Enter keeps
                      PrivilegeCase{0x50, "\x1b", -1, 0x50}, // Esc
                      PrivilegeCase{0x20, "\r", 0, 0x20},    // an unknown code is kept
                      PrivilegeCase{0x50, "XZ9 T", 1, 0x10}, // other keys are ignored
                      // Up sends scan code 0x48 ('H'): ignored, not taken as Hidden.
                      PrivilegeCase{0x50, "\x1b[AT", 1, 0x10}));

// ---- toggle_key_set -------------------------------------------------------------------------

struct KeySetCase {
    uint32_t mask;
    const char *keys;
    uint32_t result;
    // Needed beside the result, because 0 is also a valid mask: Esc returns 0 with this set, while
    // "6789!" and Enter on an empty mask returns 0 with it clear.
    bool cancelled;
};

class KeySetKeys : public CompoundEditors, public ::testing::WithParamInterface<KeySetCase> {};

TEST_P(KeySetKeys, InvertsTheChosenBits) {
    const KeySetCase &c = GetParam();
    prog->editor.key_set_cancelled = !c.cancelled; // must be set afresh by the call
    type_keys(*prog, c.keys);
    EXPECT_EQ(toggle_key_set(*prog, c.mask), c.result);
    EXPECT_EQ(prog->editor.key_set_cancelled, c.cancelled);
    // Enter marks the record even if no bit changed, as in the row that keeps 0x5; only Esc leaves
    // it unmarked.
    EXPECT_EQ(dirty(), !c.cancelled);
    EXPECT_TRUE(keys_all_read(*prog));
}

// A is bit 0, Z bit 25, and the digits 0 to 5 follow as bits 26 to 31, so Z, 0 and 5 give
// 0x02000000, 0x04000000 and 0x80000000. The chosen bits are inverted in the old mask: 0x1 with A
// and B is 0x1 ^ 0x3 = 0x2. Some strings are split after \x7f because a following A to F would be
// read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Scripts, KeySetKeys,
    ::testing::Values(KeySetCase{0x1, "AB\r", 0x2, false},       // A off, B on
                      KeySetCase{0x1, "*\r", 0xFFFFFFFE, false}, // all bits but A
                      KeySetCase{0x1, "\x1b", 0, true},          // Esc: 0, cancelled
                      KeySetCase{0x0,
                                 "A\x7f"
                                 "B\r",
                                 0x2, false},              // A rubbed out
                      KeySetCase{0x0, "AA\r", 0x1, false}, // a second A is ignored
                      KeySetCase{0x0, "ab\r", 0x3, false}, // letters come upper-cased
                      KeySetCase{0x0, "Z05\r", 0x84000000 | 0x02000000, false},
                      KeySetCase{0x0, "6789!\r", 0x0, false}, // not key letters
                      KeySetCase{0x5, "\r", 0x5, false},      // nothing chosen, still set
                      KeySetCase{0x0,
                                 "*\x7f"
                                 "C\r",
                                 0x4, false}, // the star rubbed out
                      KeySetCase{0x0,
                                 "A*\x7f\x7f"
                                 "D\r",
                                 0x8, false}, // undone in reverse order
                      KeySetCase{0x0,
                                 "\x7f\x7f"
                                 "C\r",
                                 0x4, false},                     // nothing to rub out
                      KeySetCase{0x0, "**\x7f\r", 0x0, false},    // one star, one rub-out
                      KeySetCase{0x0, "\x1b[AC\r", 0x4, false})); // Up's scan code 'H' ignored

// ---- edit_publics ---------------------------------------------------------------------------

constexpr uint16_t HIDE_ALL = FLAG_HIDE_NAME | FLAG_HIDE_CITY | FLAG_HIDE_TIME;

struct PublicsCase {
    uint16_t flags;
    const char *keys;
    // The whole flags word expected afterwards, so a case also fails if a bit unrelated to the
    // public items changes.
    uint16_t result;
    bool dirty;
};

class PublicsKeys : public CompoundEditors, public ::testing::WithParamInterface<PublicsCase> {};

TEST_P(PublicsKeys, MakesExactlyTheTypedItemsPublic) {
    const PublicsCase &c = GetParam();
    rec().flags = c.flags;
    type_keys(*prog, c.keys);
    edit_publics(*prog);
    EXPECT_EQ(rec().flags, c.result);
    EXPECT_EQ(dirty(), c.dirty);
    EXPECT_TRUE(keys_all_read(*prog));
}

// The record stores what is hidden, so a typed letter clears its bit and the items not typed get
// theirs set. T alone therefore leaves the name and city bits set and the time bit clear. Enter
// with no letters left changes nothing; hiding all three takes a blank.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PublicsKeys,
    ::testing::Values(
        PublicsCase{FLAG_MORE_PROMPT, "T\r", FLAG_MORE_PROMPT | FLAG_HIDE_NAME | FLAG_HIDE_CITY,
                    true},
        PublicsCase{FLAG_MORE_PROMPT, "NC\x7f\r",
                    FLAG_MORE_PROMPT | FLAG_HIDE_CITY | FLAG_HIDE_TIME, true},
        PublicsCase{FLAG_MORE_PROMPT, " ", FLAG_MORE_PROMPT | HIDE_ALL, true},
        PublicsCase{FLAG_MORE_PROMPT, "NC ", FLAG_MORE_PROMPT | HIDE_ALL, true}, // blank wins
        PublicsCase{FLAG_MORE_PROMPT, "NC\x1b", FLAG_MORE_PROMPT, false},
        PublicsCase{FLAG_MORE_PROMPT, "\r", FLAG_MORE_PROMPT, false},
        PublicsCase{FLAG_MORE_PROMPT, "N\x7f\r", FLAG_MORE_PROMPT, false}, // none left
        PublicsCase{HIDE_ALL, "NN\r", FLAG_HIDE_CITY | FLAG_HIDE_TIME, true},
        PublicsCase{HIDE_ALL, "xyC\r", FLAG_HIDE_NAME | FLAG_HIDE_TIME, true},
        PublicsCase{0xFFFF, "CT\r", 0xFFFF & ~(FLAG_HIDE_CITY | FLAG_HIDE_TIME), true},
        PublicsCase{0x0000, "\x1b[BN\r", FLAG_HIDE_CITY | FLAG_HIDE_TIME, true})); // Down ignored

// A repeated letter takes up a place too: N, C, T and the second N make four, and the editor
// returns without waiting for Enter. All three items are public by then, so no hide bit is left.
TEST_F(CompoundEditors, PublicsEndAfterFourLetters) {
    rec().flags = HIDE_ALL;
    type_keys(*prog, "NCTNX");
    edit_publics(*prog);
    EXPECT_EQ(rec().flags, 0);
    EXPECT_TRUE(dirty());
    EXPECT_FALSE(keys_all_read(*prog)) << "the key after the fourth letter is not read";
}

// ---- edit_expire_action ---------------------------------------------------------------------

struct ActionCase {
    uint8_t flags;
    const char *keys;
    // Holds the expiry kind in the low two bits and the action in 0x10 and 0x20; the editor may
    // change only the latter.
    uint8_t result;
    bool dirty;
};

class ActionKeys : public CompoundEditors, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionKeys, SetsTheActionBits) {
    const ActionCase &c = GetParam();
    rec().expire_flags = c.flags;
    type_keys(*prog, c.keys);
    edit_expire_action(*prog);
    EXPECT_EQ(rec().expire_flags, c.result);
    EXPECT_EQ(dirty(), c.dirty);
    EXPECT_TRUE(keys_all_read(*prog));
}

// A choice replaces the old action instead of adding to it: 0x23 with D becomes 0x13, not 0x33. B
// sets both action bits and a blank clears both.
INSTANTIATE_TEST_SUITE_P(Scripts, ActionKeys,
                         ::testing::Values(ActionCase{0x23, "D", 0x13, true},
                                           ActionCase{0x13, "A", 0x23, true},
                                           ActionCase{0x03, "B", 0x33, true},
                                           ActionCase{0x33, " ", 0x03, true}, // expiry bits kept
                                           ActionCase{0x13, "\r", 0x13, false},
                                           ActionCase{0x13, "\x1b", 0x13, false},
                                           ActionCase{0x01, "xN9b", 0x31, true}));

// ---- edit_expiry ----------------------------------------------------------------------------

TEST_F(CompoundEditors, ExpiryBlankClearsEverythingButTheMinutes) {
    rec().expire_flags = 0x33;
    type_keys(*prog, " ");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_flags, 0);
    EXPECT_EQ(rec().expire_date, 0);
    EXPECT_EQ(rec().expire_minutes, 600u);
    EXPECT_TRUE(dirty());
}

// SetUp left the record expiring by date, so T has to swap the date bit for the time bit and zero
// the date, while the demote action stays.
TEST_F(CompoundEditors, ExpiryByTimeStoresTheMinutesAndDropsTheDate) {
    type_keys(*prog, "T90\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_TIME | EXPIRE_DEMOTE);
    EXPECT_EQ(rec().expire_date, 0);
    EXPECT_EQ(rec().expire_minutes, 90u);
    EXPECT_TRUE(dirty());
}

// An empty entry is an answer, unlike Esc: the switch to expiry by time goes through and the
// record is marked, only the number stays.
TEST_F(CompoundEditors, ExpiryByTimeWithAnEmptyEntryKeepsTheMinutes) {
    type_keys(*prog, "t\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_TIME | EXPIRE_DEMOTE);
    EXPECT_EQ(rec().expire_minutes, 600u);
    EXPECT_TRUE(dirty());
}

// Every way out with Esc, and the empty answers that end the date questions.
TEST_F(CompoundEditors, ExpiryAbandonedLeavesTheRecordAlone) {
    // The scripts stop at different depths: at the first question, after digits were already
    // typed, at the choice of date entry, and at the year after month and day were given. None may
    // leave a half-made change, so the editor can't store anything before the date or the minutes
    // are complete.
    const char *const scripts[] = {"\x1b", "T12\x1b", "D\x1b",       "BN\x1b",
                                   "DN\r", "DE\r",    "BD1\r2\r\x1b"};
    for (const char *keys : scripts) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        SetUp();
        type_keys(*prog, keys);
        edit_expiry(*prog);
        EXPECT_EQ(record_difference(before, rec()), "");
        EXPECT_FALSE(dirty());
        EXPECT_TRUE(keys_all_read(*prog));
    }
}

// Up must be swallowed as one key. The D after it then picks expiry by date, N the count of days,
// and 3 the number.
TEST_F(CompoundEditors, ExpiryIgnoresEnterAndOtherKeysAtTheFirstQuestion) {
    type_keys(*prog, "\rX\x1b[AD"
                     "N3\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_date, today_midnight() + 3 * DAY);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_DATE | EXPIRE_DEMOTE);
}

// The time of day is dropped: ten days are 864000 seconds after today's midnight, whatever the
// hour. The old time bit goes, the action bit stays.
TEST_F(CompoundEditors, ExpiryByDaysFromNowCountsFromMidnight) {
    rec().expire_flags = EXPIRE_BY_TIME | EXPIRE_AXE;
    type_keys(*prog, "DN10\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_date, today_midnight() + 10 * DAY);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_DATE | EXPIRE_AXE) << "by date only";
    EXPECT_EQ(rec().expire_minutes, 600u);
    EXPECT_TRUE(dirty());
}

// With B the date is stored before the minutes are asked for, so Esc at that point can't take it
// back. The time bit is neither set nor cleared: a start of 0 ends with the date bit alone, a
// start with the time bit ends with both.
TEST_F(CompoundEditors, ExpiryBothWithEscAtTheMinutesKeepsTheDateAndTheTimeBit) {
    for (uint8_t start : {uint8_t{0x00}, uint8_t{EXPIRE_BY_TIME}}) {
        // Cast because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(start));
        SetUp();
        rec().expire_flags = start;
        type_keys(*prog, "BN10\r");
        type_keys_after_pause(*prog, "\x1b");
        edit_expiry(*prog);
        EXPECT_EQ(rec().expire_date, today_midnight() + 10 * DAY);
        EXPECT_EQ(rec().expire_flags, start | EXPIRE_BY_DATE);
        EXPECT_EQ(rec().expire_minutes, 600u);
        EXPECT_TRUE(dirty());
    }
}

// The last question stays on the status line after the editor returns, which lets the test read it
// there. A typed number follows its prompt, as the 10 does in the second script.
TEST_F(CompoundEditors, ExpiryAsksItsQuestionsOnTheStatusLine) {
    type_keys(*prog, "BN10\r");
    type_keys_after_pause(*prog, "\x1b");
    edit_expiry(*prog);
    EXPECT_EQ(status_text(*prog), "Number of minutes before user is Expired?:");

    SetUp();
    type_keys(*prog, "DN10\r");
    edit_expiry(*prog);
    EXPECT_EQ(status_text(*prog), "Expire By [Date/Num days/Extend]: Days from now: 10");

    SetUp();
    type_keys(*prog, "DE\x1b");
    edit_expiry(*prog);
    EXPECT_EQ(status_text(*prog),
              "Expire By [Date/Num days/Extend]: Extend date by how many days:");
}

TEST_F(CompoundEditors, ExpiryBothStoresDateAndMinutes) {
    type_keys(*prog, "BN1\r120\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_date, today_midnight() + DAY);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_DATE | EXPIRE_BY_TIME | EXPIRE_DEMOTE);
    EXPECT_EQ(rec().expire_minutes, 120u);

    SetUp();
    type_keys(*prog, "BN1\r\r"); // an empty entry keeps the minutes, the time bit is set
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_DATE | EXPIRE_BY_TIME | EXPIRE_DEMOTE);
    EXPECT_EQ(rec().expire_minutes, 600u);
}

TEST_F(CompoundEditors, ExpiryExtendsAPastDateFromNow) {
    rec().expire_date = 1000; // long past
    type_keys(*prog, "DE5\r");
    // The editor reads the clock itself, so the exact result can't be known; readings before and
    // after the call enclose it. The extension isn't rounded to midnight: it is now plus 432000
    // seconds.
    int64_t low = clock_now();
    edit_expiry(*prog);
    int64_t high = clock_now();
    EXPECT_GE(rec().expire_date, low + 5 * DAY);
    EXPECT_LE(rec().expire_date, high + 5 * DAY);
    EXPECT_TRUE(rec().expire_flags & EXPIRE_BY_DATE);
}

// Here the base is the stored date and not the clock, so the result is exact: 100 days ahead
// becomes 107.
TEST_F(CompoundEditors, ExpiryExtendsAFutureDateFromThatDate) {
    int64_t future = clock_now() + 100 * DAY;
    rec().expire_date = static_cast<int32_t>(future);
    type_keys(*prog, "DE7\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_date, future + 7 * DAY);
}

TEST_F(CompoundEditors, ExpiryByATypedDateStoresItsMidnight) {
    rec().expire_flags = EXPIRE_BY_TIME;
    // Dates are typed as month, day, year, so this is 4 March 2030.
    type_keys(*prog, "DD3\r4\r2030\r");
    edit_expiry(*prog);
    EXPECT_EQ(rec().expire_date, local_time(2030, 3, 4));
    EXPECT_EQ(rec().expire_flags, EXPIRE_BY_DATE);
}

TEST_F(CompoundEditors, ExpiryDateBeyondTheRecordsRangeIsNotStored) {
    // 60000 days are 5184000000 seconds, while a signed 32-bit time ends at 2147483647. Cut to 32
    // bits, the sum would turn into a wrong but plausible date, so the whole edit is dropped,
    // flags included.
    const char *const scripts[] = {"DN60000\r", // about 164 years: past what a 32-bit time holds
                                   "DD1\r1\r2100\r"}; // a typed date past 2038
    for (const char *keys : scripts) {
        SCOPED_TRACE(keys);
        SetUp();
        type_keys(*prog, keys);
        edit_expiry(*prog);
        EXPECT_EQ(record_difference(before, rec()), "");
        EXPECT_FALSE(dirty());
    }

    // The same limit holds for call times; the three empty entries after the year answer hour,
    // minute and second.
    SetUp();
    type_keys(*prog, "S1\r1\r2100\r\r\r\r");
    edit_call_time(*prog, rec().last_call, "Last Call [Set/Current]: ");
    EXPECT_EQ(record_difference(before, rec()), "");
    EXPECT_FALSE(dirty());
}

// ---- edit_call_time and read_date_and_time --------------------------------------------------

TEST_F(CompoundEditors, CallTimeCurrentStoresNow) {
    type_keys(*prog, "c");
    int64_t low = clock_now();
    edit_call_time(*prog, rec().first_call, "First Call [Set/Current]: ");
    int64_t high = clock_now();
    EXPECT_GE(rec().first_call, low);
    EXPECT_LE(rec().first_call, high);
    // The editor gets one field by reference, and the other call time must not move with it.
    EXPECT_EQ(rec().last_call, before.last_call);
    EXPECT_TRUE(dirty());
}

TEST_F(CompoundEditors, CallTimeSetStoresTheTypedDateAndTime) {
    type_keys(*prog, "S6\r15\r2021\r13\r45\r30\r");
    edit_call_time(*prog, rec().last_call, "Last Call [Set/Current]: ");
    EXPECT_EQ(rec().last_call, local_time(2021, 6, 15, 13, 45, 30));
    EXPECT_EQ(rec().first_call, before.first_call);
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(keys_all_read(*prog));
}

TEST_F(CompoundEditors, CallTimeSetWithEscAtTheTimeGivesMidnight) {
    // One Esc each for hour, minute and second. Esc is also the first byte of keys such as Up, so
    // each is typed on its own after a pause.
    type_keys(*prog, "S6\r15\r2021\r\x1b");
    type_keys_after_pause(*prog, "\x1b");
    type_keys_after_pause(*prog, "\x1b");
    edit_call_time(*prog, rec().last_call, "Last Call [Set/Current]: ");
    EXPECT_EQ(rec().last_call, local_time(2021, 6, 15));
    EXPECT_TRUE(dirty());
}

TEST_F(CompoundEditors, CallTimeKeptOnEnterEscAndBadDates) {
    // Esc at the year gives up the edit, and so does month 13 or hour 25, with no further question
    // asked. A bad hour thus differs from Esc at the hour, which still stores the date at
    // midnight.
    const char *const scripts[] = {"\r", "\x1b", "XS6\r15\r\x1b", "S13\r", "S6\r15\r2021\r25\r"};
    for (const char *keys : scripts) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        SetUp();
        type_keys(*prog, keys);
        edit_call_time(*prog, rec().last_call, "Last Call [Set/Current]: ");
        EXPECT_EQ(record_difference(before, rec()), "");
        EXPECT_FALSE(dirty());
        EXPECT_TRUE(keys_all_read(*prog));
    }
}

// read_date_and_time only returns the time, yet sets the dirty mark itself. Empty hour, minute and
// second count as zero, giving midnight of 2 January 1999; Esc at the year returns -1 and leaves
// the mark alone.
TEST_F(CompoundEditors, DateAndTimeMarksTheRecordOnlyWhenATimeIsGiven) {
    type_keys(*prog, "1\r2\r1999\r\r\r\r");
    EXPECT_EQ(read_date_and_time(*prog), local_time(1999, 1, 2));
    EXPECT_TRUE(dirty());

    SetUp();
    type_keys(*prog, "1\r2\r\x1b");
    EXPECT_EQ(read_date_and_time(*prog), -1);
    EXPECT_FALSE(dirty());
}

// ---- the key-choice rule --------------------------------------------------------------------

TEST_F(CompoundEditors, ChoiceWaitsOnPastExtendedKeysAndOtherKeys) {
    // Right and Del send scan codes 0x4D 'M' and 0x53 'S'; neither may be taken.
    type_keys(*prog, "\x1b[C\x1b[3~qm");
    // The q is skipped because it isn't in the list; the m matches in lower case and comes back as
    // the capital.
    EXPECT_EQ(wait_for_choice(*prog, "MS"), 'M');
    EXPECT_TRUE(keys_all_read(*prog));
}

// None of the three keys is a valid choice, so the wait reaches the end of the input. It must then
// leave through ProgramExit, as a loop that kept asking would never return.
TEST_F(CompoundEditors, ChoiceEndsTheRunWhenTheInputEnds) {
    type_keys(*prog, "xyz");
    EXPECT_THROW(wait_for_choice(*prog, "AB"), ProgramExit);
}

} // namespace
