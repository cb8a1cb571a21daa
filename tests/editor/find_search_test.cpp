#include "editor/find_search.h"

#include "console/screen_output.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "program.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/scratch_dir.h"
#include "support/test_program.h"
#include "userdb/config_record.h"
#include "userdb/record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int SHARED_RW = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE;
constexpr int PERM_RW = DOS_PERM_READ | DOS_PERM_WRITE;

// A user file of the fixture's records opened as the editor has it, record 1 on screen.
class FindSearch : public ::testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<Program> prog = make_program();
    std::string db = dir.file("USER.DAT");
    std::vector<UserRecord> records;

    void SetUp() override {
        clock_set_time_zone("UTC0");
        std::filesystem::create_directory(dir.file("STATUS/"));
        set_field_text(prog->config.status_path, dir.file("STATUS/"));
        const char *names[] = {"Ann Smith", "Bob Jones", "Cy Smithers", "Di Brown", "Ed Smith"};
        const char *cities[] = {"Erie, PA", "Dayton, OH", "Erie, PA", "Reno, NV", "Erie, PA"};
        uint32_t keys[] = {0x1, 0x3, 0x2, 0x6, 0x4};
        uint8_t privs[] = {0x50, 0x50, 0xD0, 0x50, 0x40};
        for (int i = 0; i < 5; i++) {
            UserRecord r = make_record(names[i], 100 + i);
            set_field_text(r.city, cities[i]);
            r.keys = keys[i];
            r.privilege = privs[i];
            records.push_back(r);
        }
        set_field_text(records[3].comment,
                       "A comment whose match lies beyond the 35th char: NEEDLE");
        set_field_text(records[4].comment, "needle early");
        write_user_file(db, records);
        ASSERT_GE(open_with_retry(*prog, db.c_str(), SHARED_RW, PERM_RW, 3, 5, true), 0);
        prog->store.index_needed = false;
        prog->editor.tag_table.assign(records.size() + 2, 0);
        capture_screen(*prog);
        read_record(*prog, prog->store.db_handle, 1);
    }
    void TearDown() override {
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    }

    // Runs the Find dialog over keys; every key must be read. A text answer is typed after a
    // pause at "|" (the line editor drops keys typed ahead of it).
    void find(const std::string &keys) {
        size_t bar = keys.find('|');
        type_keys(*prog, keys.substr(0, bar));
        if (bar != std::string::npos) type_keys_after_pause(*prog, keys.substr(bar + 1));
        find_dialog(*prog);
        EXPECT_TRUE(keys_all_read(*prog)) << "keys left unread: " << keys;
        EXPECT_EQ(prog->editor.editor_action, ACTION_REREAD);
    }
    uint16_t current() { return prog->store.current_record; }
    bool tagged(unsigned n) { return prog->editor.tag_table[n - 1] & 0x01; }
};

TEST_F(FindSearch, NameFindsTheFirstMatchAfterRecordOneAndZeroTheNext) {
    find("N|smi\rN");
    EXPECT_EQ(current(), 3);
    EXPECT_STREQ(prog->editor.search_text, "SMI");
    EXPECT_EQ(prog->editor.search_field, 0x0002);
    type_keys(*prog, "");
    continue_search(*prog);
    EXPECT_EQ(current(), 5);
    continue_search(*prog);
    EXPECT_EQ(current(), 5) << "nothing after record 5: it stays";
    EXPECT_EQ(status_text(*prog), "Search Field NOT Found! [SMI]");
    EXPECT_EQ(prog->editor.search_field, 0x0002) << "kept after a continued search";
}

TEST_F(FindSearch, CityWithAutoTagAndScanAllTagsEveryMatch) {
    prog->editor.tag_table[0] = 0x01;
    find("C|erie\rYN");
    EXPECT_TRUE(tagged(3));
    EXPECT_TRUE(tagged(5));
    EXPECT_FALSE(tagged(2));
    EXPECT_EQ(current(), 1) << "the first tagged record of the database";
    EXPECT_TRUE(status_text(*prog).ends_with("Found 2 Matches."));
}

TEST_F(FindSearch, Cases) {
    struct Case {
        const char *keys;
        uint16_t current;
        uint16_t field; // after the dialog
        const char *status;
    } cases[] = {
        {"K"
         "B\r"
         "A"
         "N",
         2, 0x2000, nullptr}, // any of B: record 2 (A,B)
        {"K"
         "BC\r"
         "E"
         "N",
         4, 0x2000, nullptr}, // exactly B and C
        {"K"
         "Z\r"
         "\r"
         "N",
         1, 0, "Search Field NOT Found! "},
        {"VS"
         "N",
         3, 0x0001, nullptr},
        {"VL"
         "N",
         5, 0x0001, nullptr},
        {"O|needle\rN", 5, 0x8000, nullptr}, // record 4 has it past 35 chars
        {"N|zzz\rN", 1, 0, "Search Field NOT Found! [ZZZ]"},
        {"N| \r", 1, 0, nullptr}, // a blank first cancels
        {"\r", 1, 0, nullptr},
        {"N|carl\rYY", 1, 0, "Search Field NOT Found! [CARL]"},
    };
    for (const Case &c : cases) {
        prog->store.current_record = 1;
        prog->editor.search_text[0] = 0;
        find(c.keys);
        EXPECT_EQ(current(), c.current) << c.keys;
        EXPECT_EQ(prog->editor.search_field, c.field) << c.keys;
        if (c.status) {
            std::string want = c.status;
            EXPECT_EQ(status_text(*prog), want.substr(0, want.find_last_not_of(' ') + 1)) << c.keys;
        }
    }
}

// Letters above 127 of code page 437 are compared as they are: "MONTR\x82AL" (an e acute)
// finds the city that holds it, not a city with a plain e.
TEST_F(FindSearch, TextWithLettersAbove127IsFound) {
    ScopedEnv no_pauses{"DARO_PAUSE_SCALE", "0"};
    set_field_text(records[1].city, "Montr\x82"
                                    "al, QC");
    set_field_text(records[2].city, "Montreal, QC");
    write_user_file(db, records);
    prog->editor.search_field = 0x0008; // the city
    set_field_text(prog->editor.search_text, sizeof prog->editor.search_text,
                   "montr\x82"
                   "al");
    prog->store.current_record = 1;
    EXPECT_EQ(search_records(*prog, false), 1);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(search_records(*prog, false), 0) << "record 3 has a plain e";
}

TEST_F(FindSearch, TaggedGoesToTheNextTaggedRecord) {
    prog->editor.tag_table[3] = 0x01;
    find("T");
    EXPECT_EQ(current(), 4);
    prog->editor.tag_table[3] = 0;
    find("T");
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(status_text(*prog), "Search Field NOT Found!");
}

} // namespace

namespace {
// The key set question must not mark the record on screen changed: the search writes a changed
// record back after Find has moved current_record to 1.
TEST_F(FindSearch, KeysQuestionLeavesTheRecordOnScreenUnchanged) {
    prog->store.current_record = 3;
    read_record(*prog, prog->store.db_handle, 3);
    find("K|BC\rEN");
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(record_difference(records[0], read_record_at(db, 1)), "");
}

// Without auto-tag the search stops at the first match, whatever an earlier dialog chose.
TEST_F(FindSearch, WithoutAutoTagTheSearchStopsAtTheFirstMatch) {
    find("C|erie\rY\r");
    EXPECT_EQ(current(), 3) << "the first tagged record";
    find("C|dayton\rN");
    EXPECT_EQ(current(), 2) << "the match, not the first tagged record";
}
} // namespace
