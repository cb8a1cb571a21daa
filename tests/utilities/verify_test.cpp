/*
 * Runs the duplicate check of a user database in-process and reads its verdict from the editor's
 * tag table, the current record and the status line. Each test fills records first; verify() then
 * writes them to a file, opens it, presets the tags, queues the keys and runs the check. In a tag
 * byte 0x01 marks the record, and 0x02, 0x04 and 0x08 tell whether the user ID, the name or the
 * phone number was the cause. A test that runs verify() more than once has to close the handle and
 * make a new program between runs.
 */
#include "utilities/verify.h"

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "program.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/record_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int SHARED_RW = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE;
constexpr int PERM_RW = DOS_PERM_READ | DOS_PERM_WRITE;

// A record of its own: a good name, a user ID and a phone number of its number.
UserRecord user(unsigned n) {
    UserRecord r = make_record("User Number " + std::to_string(n), 10000 + n);
    set_field_text(r.phone, "555-" + std::to_string(1000 + n));
    return r;
}

class Verify : public ::testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<Program> prog = make_program();
    std::vector<UserRecord> records;

    // Opens a user file of the records, as the editor has it, and runs Verify with keys.
    void verify(const std::string &keys, uint8_t earlier_tags = 0) {
        std::string db = dir.file("USER.DAT");
        write_user_file(db, records);
        // A failed assertion here leaves only this helper; the test that called it goes on to its
        // own checks.
        ASSERT_GE(open_with_retry(*prog, db.c_str(), SHARED_RW, PERM_RW, 3, 5, true), 0);
        prog->store.index_needed = false;
        // Presetting every tag lets a test tell a tag that Verify cleared from one it did not
        // touch.
        prog->editor.tag_table.assign(records.size() + 2, earlier_tags);
        capture_screen(*prog);
        read_record(*prog, prog->store.db_handle, 1);
        type_keys(*prog, keys);
        verify_database(*prog);
        // A key left over would mean that Verify asked fewer questions than the test answered.
        EXPECT_TRUE(keys_all_read(*prog));
    }
    void TearDown() override {
        // Tests that close the file themselves set the handle to -1, which keeps it from being
        // closed twice.
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    }
    // Record numbers start at 1, table slots at 0.
    uint8_t tag(unsigned n) { return prog->editor.tag_table[n - 1]; }
};

// A record not yet marked looks for a later equal one, and both get marked; a marked one does not
// look again. With three equal numbers, 1 pairs with 2 and 3 finds nobody after it, so it stays 0.
// A number that is bad by itself gets the same 0x09 and can still pair.
TEST_F(Verify, DuplicateRules) {
    // Each case: the phone numbers of the records ("" is empty), and the tag byte each gets.
    struct Case {
        const char *what;
        std::vector<const char *> phones;
        std::vector<uint8_t> want;
    } cases[] = {
        {"three equal: the first two", {"555-1", "555-1", "555-1"}, {0x09, 0x09, 0}},
        {"four equal: two pairs", {"555-1", "555-1", "555-1", "555-1"}, {9, 9, 9, 9}},
        {"five equal: the fifth has no later partner",
         {"555-1", "555-1", "555-1", "555-1", "555-1"},
         {9, 9, 9, 9, 0}},
        {"a pair apart", {"555-1", "555-2", "555-3", "555-1"}, {9, 0, 0, 9}},
        {"letters without regard to case", {"abc-1", "ABC-1", "aBc-2"}, {9, 9, 0}},
        {"the first 15 characters",
         {"123456789012345X", "123456789012345Y", "12345678901234"},
         {9, 9, 0}},
        {"empty or blank first is suspicious by itself", {"", " 55", "555"}, {9, 9, 0}},
        {"an upper-half byte first",
         {"\x80"
          "55",
          "555"},
         {9, 0}},
        {"three of which the first is bad by itself: it still pairs with the next",
         {"", "", ""},
         {9, 9, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        records.clear();
        for (unsigned i = 0; i < c.phones.size(); i++) {
            records.push_back(user(i + 1));
            set_field_text(records.back().phone, c.phones[i]);
        }
        // The tags, the screen and the current record start afresh, so no case sees the result of
        // the one before.
        prog = make_program();
        verify("P");
        for (unsigned i = 0; i < c.want.size(); i++)
            EXPECT_EQ(tag(i + 1), c.want[i]) << "record " << i + 1;
        dos_close(prog->store.db_handle);
        prog->store.db_handle = -1;
    }
}

TEST_F(Verify, NamesAndIds) {
    const char *names[] = {"john smith",
                           "JOHN SMITH",
                           "JOHN SMITHE",
                           "1st User",
                           " Leading Blank",
                           "\x8E"
                           "rnie",
                           "abcdefghijklmnopqrsT",
                           "ABCDEFGHIJKLMNOPQRSt",
                           "Zed"};
    for (unsigned i = 0; i < 9; i++) {
        records.push_back(user(i + 1));
        set_field_text(records.back().name, names[i]);
    }
    // A user ID of 0 is suspicious without any partner.
    records[8].user_id = 0;
    // Records 7 and 8 match in both name and ID, which gives 0x01 + 0x02 + 0x04 = 0x07.
    records[6].user_id = records[7].user_id = 12345678;
    verify("A");
    EXPECT_EQ(tag(1), 0x05) << "john smith and JOHN SMITH";
    EXPECT_EQ(tag(2), 0x05);
    EXPECT_EQ(tag(3), 0x00) << "SMITHE differs";
    EXPECT_EQ(tag(4), 0x05) << "a digit first";
    EXPECT_EQ(tag(5), 0x05) << "a blank first";
    EXPECT_EQ(tag(6), 0x05) << "a byte from 0x80 up first";
    EXPECT_EQ(tag(7), 0x07) << "the first 19 characters agree; and the same user ID";
    EXPECT_EQ(tag(8), 0x07);
    EXPECT_EQ(tag(9), 0x03) << "no user ID";
    EXPECT_EQ(prog->store.current_record, 1);
    // The count is of records, not of findings: 7 and 8 have two causes each but count once, and
    // only record 3 is free of marks.
    EXPECT_EQ(status_text(*prog), "Checking Names... ID's... Phone #'s... 8 Suspicious Records.");
}

TEST_F(Verify, OneCheckClearsEveryEarlierTag) {
    for (unsigned i = 1; i <= 4; i++)
        records.push_back(user(i));
    records[2].user_id = 0;
    set_field_text(records[3].name, "1 bad name");
    // The earlier value has all four bits set, so a cause bit left behind by a check that was not
    // chosen would show.
    verify("I", 0x0F);
    EXPECT_EQ(tag(1), 0);
    EXPECT_EQ(tag(2), 0);
    EXPECT_EQ(tag(3), 0x03);
    EXPECT_EQ(tag(4), 0) << "names are not checked";
    EXPECT_EQ(prog->store.current_record, 3) << "the first marked record";
    EXPECT_EQ(status_text(*prog), "Checking ID's... 1 Suspicious Record.");
}

TEST_F(Verify, NothingSuspicious) {
    for (unsigned i = 1; i <= 3; i++)
        records.push_back(user(i));
    verify("\r");
    EXPECT_EQ(tag(1) | tag(2) | tag(3), 0);
    EXPECT_EQ(prog->store.current_record, 1);
    // Only the end is compared, as the text before it depends on which checks ran.
    EXPECT_TRUE(status_text(*prog).ends_with("No Suspicious Records.")) << status_text(*prog);
}

// The two records are identical, so any check that ran would have added a cause bit to the earlier
// 0x01.
TEST_F(Verify, EscapeChangesNothing) {
    records.push_back(user(1));
    records.push_back(user(1));
    verify("\x1b", 0x01);
    EXPECT_EQ(tag(1), 0x01);
    EXPECT_EQ(tag(2), 0x01);
}

TEST_F(Verify, TheRecordLimit) {
    // 1,634 records are verified (the last pair is found); 1,635 are too many for the table.
    for (unsigned n : {1634u, 1635u}) {
        SCOPED_TRACE(n);
        records.clear();
        for (unsigned i = 1; i <= n; i++)
            records.push_back(user(i));
        // The only pair stands at the very end, so it is found only if the table holds the last
        // record as well.
        records[n - 1].user_id = records[n - 2].user_id;
        prog = make_program();
        verify("I", 0x01);
        if (n == 1634) {
            EXPECT_EQ(tag(n - 1), 0x03);
            EXPECT_EQ(tag(n), 0x03);
            EXPECT_EQ(tag(1), 0) << "earlier tags cleared";
            EXPECT_EQ(prog->store.current_record, n - 1);
        } else {
            EXPECT_EQ(status_text(*prog), "Too Many Records!");
            EXPECT_EQ(tag(1), 0x01) << "the tags stay as they were";
            EXPECT_EQ(tag(n), 0x01);
        }
        dos_close(prog->store.db_handle);
        prog->store.db_handle = -1;
    }
}

} // namespace
