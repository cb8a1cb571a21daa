/*
 * Drives the record's field editors by script and checks what they leave behind. A test starts
 * with a known record in the program's buffer, queues the operator's keystrokes, then hands a hot
 * letter to the editor of its section, which reads those keys. The outcome is judged by comparing
 * records as a whole, so a stray change to another field fails too, and by the dirty flag, the
 * claimed action, the leftover keys and the status line. Tables of cases feed the parameterized
 * tests; behaviour that depends on options, privilege or earlier record contents has tests of its
 * own. Keys must be queued before the editor is called.
 */
#include "editor/field_editors.h"

#include "console/screen_output.h"
#include "frame/frame_state.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "program.h"
#include "support/control_texts.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/screen_capture.h"
#include "support/test_program.h"
#include "userdb/config_record.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The record every test starts from: every edited field holds a value of its own.
UserRecord sample_record() {
    UserRecord r = make_record("John Smith", 4711);
    set_field_text(r.city, "Springfield");
    set_field_text(r.password, "secret");
    set_field_text(r.phone, "555-0100");
    set_field_text(r.alias, "Johnny");
    set_field_text(r.address, "1 Main St");
    set_field_text(r.section_desc, "General");
    set_field_text(r.answer, "blue");
    set_field_text(r.comment, "regular caller");
    set_field_text(r.msg_macro, "mm");
    set_field_text(r.file_macro, "ff");
    set_field_text(r.default_macro, "dd");
    set_oec_file(r, "OLDNAME");
    // The counters become 1 to 5, so a value stored in the wrong slot shows up in the comparison.
    for (int i = 0; i < 5; i++)
        r.spann[i] = static_cast<uint8_t>(i + 1);
    // The typed letters toggle bits: "AB" covers bits 0 and 1, so 0x1 turns into 0x2, which shows
    // one key going off and one coming on in a single edit.
    r.keys = 0x00000001;
    // Just the top bit is set, so toggling all sections with "*" gives 0x7FFFFFFF and proves that
    // all 32 bits are inverted.
    r.sections = 0x80000000;
    r.upload_total = 1000;
    r.download_total = 2000;
    r.download_today = 30;
    r.message_area = 3;
    r.file_area = 4;
    r.credit = 500;
    r.debit = 100;
    r.time_today = 12;
    r.flags |= FLAG_ANSI;
    // None of the menu letters in the section 2 cases stores 4339, so each of those choices is a
    // visible change.
    r.menu = 4339;
    r.tabs = 1;
    r.nulls = 0;
    r.calls = 10;
    r.birth_month = 7;
    r.birth_day = 8;
    r.birth_year = 1970;
    // One bit for when and one for what happens then: the section 4 cases need both to show which
    // of them an edit keeps.
    r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
    r.expire_date = 1000000000;
    r.expire_minutes = 600;
    r.expire_used = 5;
    r.msgs_read = 50;
    r.msgs_entered = 7;
    r.default_protocol = 'Z';
    return r;
}

// Base of all the tests here. GoogleTest builds a new object, and so a new Program, for each test,
// but loops inside one test share it.
class FieldEditors : public ::testing::Test {
  protected:
    std::unique_ptr<Program> prog = make_program();
    // Snapshot to compare against. A test that alters the record after SetUp has to take it again
    // before comparing whole records.
    UserRecord before = {};

    // Also called by hand between the passes of a loop. It resets the record, the flags and the
    // action, but does not itself clear config.option_flags, so an option set in one pass is still
    // set in the next.
    void SetUp() override {
        // The zone is fixed first, so that typed dates and the expected local_time values do not
        // depend on the machine's own setting.
        clock_set_time_zone("UTC0");
        capture_screen(*prog);
        rec() = sample_record();
        before = rec();
        prog->store.record_dirty = false;
        prog->store.index_needed = false;
        prog->config.password_hide_level = PRIV_ASST_SYSOP;
        // A starting value that differs from ACTION_REDRAW lets a test tell a key the editor took
        // from one it ignored.
        prog->editor.editor_action = ACTION_UNCLAIMED;
    }

    // Refers to the live buffer the editors work on, so assignments through it are direct edits of
    // the program's state.
    UserRecord &rec() { return prog->store.record_buffer; }

    // Hands key to the field editor of section, as the editor loop does.
    void press(int section, int key) {
        // Sections 2 and 5 share one editor function, which gets just prog and the key. The
        // section must therefore be in prog before the call: '6' is ignored in section 2 but edits
        // a macro in section 5.
        prog->editor.current_section = section;
        switch (section) {
        case 1:
            edit_section1(*prog, key);
            break;
        case 2:
        case 5:
            edit_section2(*prog, key);
            break;
        case 3:
            edit_section3(*prog, key);
            break;
        default:
            edit_section4(*prog, key);
            break;
        }
    }
};

// ---- every field by its hot letter ----------------------------------------------------------

struct FieldCase {
    // One row is one complete edit, from hot letter to result. Section 5 goes through the same
    // editor as section 2.
    int section;
    int key;                      // the hot letter as the editor loop hands it over
    // A plain C string, so a NUL key cannot be scripted. Special keys are written as terminal
    // sequences such as "\x1b[A" for Up.
    const char *keys;             // what the operator types then
    // Being a plain function pointer it takes lambdas without captures; the expected values are
    // written out in each row.
    void (*change)(UserRecord &); // what the edit does to the record; nullptr: nothing
    // Kept apart from change because storing the value a field already has still marks the record
    // dirty, as with "e" for a language that is English already.
    bool dirty;                   // record_dirty afterwards
    const char *prompt;           // how the status line starts afterwards
};

// Joins the prepared program with the table rows, so the one test body below runs once per row
// with a fresh fixture.
class FieldKeys : public FieldEditors, public ::testing::WithParamInterface<FieldCase> {};

// Checks an edit twice: in the buffer right after the keys, and again in a real file after the
// record has been written.
TEST_P(FieldKeys, ChangeTheRecordAsTyped) {
    const FieldCase &c = GetParam();
    TempDir dir;
    // Both slots start with the same bytes, so a write to the wrong slot, or one where nothing had
    // changed, can be seen in the file.
    write_user_file(dir.file("USER.DAT"), {before, before});
    type_keys(*prog, c.keys);
    press(c.section, c.key);
    UserRecord expected = before;
    // Rows with nullptr expect the record exactly as it was, including edits cancelled halfway.
    if (c.change) c.change(expected);
    EXPECT_EQ(record_difference(expected, rec()), "");
    EXPECT_EQ(prog->store.record_dirty, c.dirty);
    EXPECT_EQ(prog->editor.editor_action, ACTION_REDRAW);
    // A leftover key would be taken by the next prompt as a command, so an edit has to use up
    // exactly the keys meant for it.
    EXPECT_TRUE(keys_all_read(*prog));
    EXPECT_TRUE(status_starts_with(*prog, c.prompt)) << status_text(*prog);

    // Written back as record 2, the file holds exactly the edited bytes (nothing when the
    // record did not change), and record 1 is untouched.
    int handle = open_with_retry(*prog, dir.file("USER.DAT").c_str(), DOS_READ_WRITE | DOS_BINARY,
                                 0, 1, 0, false);
    // Stops the test here if the file could not be opened, since the write below needs a valid
    // handle.
    ASSERT_GE(handle, 0);
    // Record numbers count from 1, so record 2 occupies the bytes from RECORD_SIZE up to twice
    // that.
    write_record(*prog, handle, 2);
    dos_close(handle);
    // Done after the buffer comparison because the file is compared with the normalised form,
    // while the buffer was compared with the record as edited.
    normalize_record(expected, false);
    std::string file = read_file(dir.file("USER.DAT"));
    ASSERT_EQ(file.size(), 2u * RECORD_SIZE);
    EXPECT_EQ(file.substr(0, RECORD_SIZE),
              std::string(reinterpret_cast<const char *>(&before), RECORD_SIZE));
    UserRecord written;
    // Copying the bytes into a real record avoids reading the string's storage through a
    // UserRecord pointer, and lets record_difference compare it with the expected record.
    std::memcpy(&written, file.data() + RECORD_SIZE, RECORD_SIZE);
    EXPECT_EQ(record_difference(expected, written), "");
}

// Test names: section, key and the case's index.
std::string field_case_name(const ::testing::TestParamInfo<FieldCase> &info) {
    // GoogleTest names allow letters, digits and underscores, so the key is printed in hex: '#'
    // becomes 23. The index keeps rows with the same section and key apart; the first row, 'L', is
    // named Section1_4C_0. That leaves ample room in 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "Section%d_%02X_%zu", info.param.section, info.param.key,
                  info.index);
    return name;
}

// Enter on an empty entry and Esc both leave a field alone and the record clean. Choice prompts
// skip letters they do not know: in "9F" the 9 is ignored and F picks language 0. Numbers for
// 16-bit fields are cut to their low 16 bits before anything else looks at them: 70000 - 65536 =
// 4464 is stored, 65537 passes the 0-255 check as 1, and 256 is refused. As 65535 and 65534 stand
// for Esc and an empty entry, 65533 is the largest value that can be stored.
const FieldCase SECTION1_CASES[] = {
    {1, 'L', "S1\r2\r2003\r4\r5\r6\r",
     [](UserRecord &r) { r.last_call = static_cast<int32_t>(local_time(2003, 1, 2, 4, 5, 6)); },
     true, "Last Call [STime: [HH:MM:SS]  Hour: 4  Minutes: 5  Seconds: 6"},
    {1, 'L', "\r", nullptr, false, "Last Call [Set/Current]: "},
    {1, 'L', "\x1b", nullptr, false, "Last Call [Set/Current]: "},
    {1, 'F', "S1\r2\r2003\r\r\r\r",
     [](UserRecord &r) { r.first_call = static_cast<int32_t>(local_time(2003, 1, 2)); }, true,
     "First Call [Time: [HH:MM:SS]"},
    {1, 'G', "9F", [](UserRecord &r) { r.language = 0; }, true,
     "Language: [0French/1English/2User/3User/4User/5User/6User/7User/8User] [1]"},
    {1, 'G', "0", [](UserRecord &r) { r.language = 0; }, true, "Language: "},
    {1, 'G', "e", nullptr, true, "Language: "}, // English again: stored, so changed
    {1, 'G', "8", [](UserRecord &r) { r.language = 8; }, true, "Language: "},
    {1, 'G', "\r", nullptr, false, "Language: "},
    {1, 'G', "\x1b", nullptr, false, "Language: "},
    {1, 'V', "H", [](UserRecord &r) { r.privilege = PRIV_HIDDEN; }, true,
     "Access: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/Twit/H][N]"},
    {1, 'V', "N", nullptr, false, "Access: "},
    {1, 'V', "\x1b", nullptr, false, "Access: "},
    {1, 'B', "2\r\r5\r",
     [](UserRecord &r) {
         // Typed as month 2, an empty day and year 5. The rows below show that Esc at the year
         // also drops the month and day already entered, and that month 13 ends the edit at once.
         r.birth_month = 2;
         // An empty day is stored as 0 rather than keeping the old 8.
         r.birth_day = 0;
         // A short year is completed: 5 becomes 2005.
         r.birth_year = 2005;
     },
     true, "Birthdate: "},
    {1, 'B', "3\r4\r\x1b", nullptr, false, "Birthdate: "},
    {1, 'B', "13\r", nullptr, false, "Birthdate: "},
    {1, 'N', "jo\r", [](UserRecord &r) { set_field_text(r.name, "Jo"); }, true, "Real Name: Jo"},
    {1, 'N', "\r", nullptr, false, "Real Name: "},
    {1, '#', "555.123.4567\r", [](UserRecord &r) { set_field_text(r.phone, "555.123.4567"); }, true,
     "Phone Number: {i.e. ###.###.####} 555.123.4567"},
    {1, '#', "12345678901234567890\r",
     [](UserRecord &r) { set_field_text(r.phone, "123456789012345"); }, true, "Phone Number: "},
    {1, 'S', "12 elm st\r", [](UserRecord &r) { set_field_text(r.address, "12 Elm St"); }, true,
     "Street Address: 12 Elm St"},
    {1, 'S', " \r", [](UserRecord &r) { set_field_text(r.address, ""); }, true, "Street Address: "},
    {1, 'P', "new\r", [](UserRecord &r) { set_field_text(r.password, "New"); }, true,
     "Password: [secret] "},
    {1, 'P', "\x1b", nullptr, false, "Password: [secret] "},
    {1, 'C', "shelbyville, il\r", [](UserRecord &r) { set_field_text(r.city, "Shelbyville, Il"); },
     true, "City, St: "},
    {1, 'H', "E", [](UserRecord &r) { r.help_level = HELP_EXPERT; }, true,
     "Help Level: [Hitech/Expert/Regular/Novice] [N]"},
    {1, 'H', "h", [](UserRecord &r) { r.help_level = HELP_HITECH; }, true, "Help Level: "},
    {1, 'H', "r", [](UserRecord &r) { r.help_level = HELP_REGULAR; }, true, "Help Level: "},
    {1, 'H', "XN", nullptr, true, "Help Level: "},
    {1, 'H', "\r", nullptr, false, "Help Level: "},
    {1, 'A', "bob\r", [](UserRecord &r) { set_field_text(r.alias, "Bob"); }, true, "Alias: Bob"},
    {1, 'U', "123456789\r", [](UserRecord &r) { r.upload_total = 123456789; }, true,
     "Total Uploads: [1000] "},
    {1, 'U', "\r", nullptr, false, "Total Uploads: [1000] "},
    {1, 'K', "AB\r", [](UserRecord &r) { r.keys = 0x2; }, true,
     "Keys To Toggle Active/Inactive [* = All]: AB"},
    {1, 'K', "AB\x1b", nullptr, false, "Keys To Toggle Active/Inactive [* = All]: "},
    {1, 'D', "77\r", [](UserRecord &r) { r.download_total = 77; }, true,
     "Total Downloads: [2000] "},
    {1, '1', "255\r", [](UserRecord &r) { r.spann[0] = 255; }, true,
     "Special Announcement Counter 1: [0-255] "},
    {1, '2', "0\r", [](UserRecord &r) { r.spann[1] = 0; }, true,
     "Special Announcement Counter 2: [0-255] "},
    {1, '3', "\r", nullptr, false, "Special Announcement Counter 3: [0-255] "},
    {1, '4', "\x1b", nullptr, false, "Special Announcement Counter 4: [0-255] "},
    {1, '5', "256\r", nullptr, false, "Special Announcement Counter 5: [0-255] "},
    {1, '5', "65537\r", [](UserRecord &r) { r.spann[4] = 1; }, true, "Special "}, // low 16 bits
    {1, 'T', "70000\r", [](UserRecord &r) { r.download_today = 4464; }, true,
     "Todays Downloads: [30] "},
    {1, 'T', "65535\r", nullptr, false, "Todays Downloads: "}, // reads as Esc
    {1, 'T', "65534\r", nullptr, false, "Todays Downloads: "}, // reads as an empty entry
    {1, 'T', "65533\r", [](UserRecord &r) { r.download_today = 65533; }, true, "Todays "},
};
// ValuesIn copies the rows, and their index starts at 0 again in each instantiation.
INSTANTIATE_TEST_SUITE_P(Section1, FieldKeys, ::testing::ValuesIn(SECTION1_CASES), field_case_name);

// The digits 1 to 6 pick consecutive menus, 4353 to 4358, while "#" opens a second prompt for any
// number, where 0 is a valid entry and an empty one changes nothing. Publics are stored inverted:
// naming just Time sets the hide bits of name and city. The OEC name is upper-cased, cut to eight
// characters and padded with zeros.
const FieldCase SECTION2_CASES[] = {
    {2, 'M', "7\r", [](UserRecord &r) { r.message_area = 7; }, true, "Message Area: 7"},
    {2, 'C', "250\r", [](UserRecord &r) { r.credit = 250; }, true, "Matrix Usage Credit (cents): "},
    {2, 'V', "V",
     [](UserRecord &r) { r.flags = static_cast<uint16_t>((r.flags & ~FLAG_ANSI) | FLAG_AVATAR); },
     true, "Video Type: [Ansi/aVatar/Tty] "},
    {2, 'V', "t", [](UserRecord &r) { r.flags &= static_cast<uint16_t>(~FLAG_ANSI); }, true,
     "Video Type: "},
    {2, 'V', "A", nullptr, true, "Video Type: "},
    {2, 'V', "\r", nullptr, false, "Video Type: "},
    {2, 'O', "30\r", [](UserRecord &r) { r.time_today = 30; }, true,
     "Time Online Today (Minutes): "},
    {2, 'F', "9\r", [](UserRecord &r) { r.file_area = 9; }, true, "File Area: "},
    {2, 'D', "125\r", [](UserRecord &r) { r.debit = 125; }, true, "Matrix Usage Debit (cents): "},
    {2, 'N', "F", [](UserRecord &r) { r.menu = 4341; }, true,
     "Menu [Main/File/mEssage/Hist/Sect/Conf/1Cust/2Cust/3Cust/4Cust/5Cust/6Cust/#] "},
    {2, 'N', "M", [](UserRecord &r) { r.menu = 4337; }, true, "Menu "},
    {2, 'N', "e", [](UserRecord &r) { r.menu = 4340; }, true, "Menu "},
    {2, 'N', "H", [](UserRecord &r) { r.menu = 4346; }, true, "Menu "},
    {2, 'N', "S", [](UserRecord &r) { r.menu = 4352; }, true, "Menu "},
    {2, 'N', "C", [](UserRecord &r) { r.menu = 4338; }, true, "Menu "},
    {2, 'N', "1", [](UserRecord &r) { r.menu = 4353; }, true, "Menu "},
    {2, 'N', "706", [](UserRecord &r) { r.menu = 4358; }, true, "Menu "}, // 7, 0 ignored
    {2, 'N', "#0\r", [](UserRecord &r) { r.menu = 0; }, true, "Menu Number: 0"},
    {2, 'N', "#4400\r", [](UserRecord &r) { r.menu = 4400; }, true, "Menu Number: "},
    {2, 'N', "#\r", nullptr, false, "Menu Number: "},
    {2, 'N', "\x1b", nullptr, false, "Menu "},
    {2, 'S', "abcdefghi\r", [](UserRecord &r) { std::memcpy(r.oec_file, "ABCDEFGH", 8); }, true,
     "Special OEC Filename: "},
    {2, 'S', "x\r", [](UserRecord &r) { std::memcpy(r.oec_file, "X\0\0\0\0\0\0\0", 8); }, true,
     "Special OEC Filename: "},
    {2, 'S', "\r", nullptr, false, "Special OEC Filename: "},
    {2, 'P', "T\r", [](UserRecord &r) { r.flags |= FLAG_HIDE_NAME | FLAG_HIDE_CITY; }, true,
     "Specify Publics You Want Active: [Name/City/Time/SPACE=None] T"},
    {2, 'P', "\x1b", nullptr, false, "Specify Publics "},
    {2, 'I', "*\r", [](UserRecord &r) { r.sections = 0x7FFFFFFF; }, true,
     "Sections To Toggle Active/Inactive [* = All]: *"},
    {2, 'I', "\x1b", nullptr, false, "Sections To Toggle "},
    {2, 'E', "main section\r",
     [](UserRecord &r) { set_field_text(r.section_desc, "Main Section"); }, true,
     "Current Section Description: "},
    {2, 'A', "forty two\r", [](UserRecord &r) { set_field_text(r.answer, "Forty two"); }, true,
     "Answer to SysOp Question: "},
    {2, 'X', "a good user\r", [](UserRecord &r) { set_field_text(r.comment, "A good user"); }, true,
     "Comment: "},
    {2, 'X',
     "0123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789\r",
     [](UserRecord &r) {
         // The kept text is 79 characters long and ends in 8, so the 9 that was typed next and
         // everything behind it are dropped.
         set_field_text(r.comment, "0123456789012345678901234567890123456789"
                                   "012345678901234567890123456789012345678");
     },
     true, "Comment: "},
    {5, 'M', "8\r", [](UserRecord &r) { r.message_area = 8; }, true, "Message Area: "},
    {5, '6', "m1\r", [](UserRecord &r) { set_field_text(r.msg_macro, "M1"); }, true,
     "Message Menu Macro (15 chars max): "},
    {5, '7', "f1\r", [](UserRecord &r) { set_field_text(r.file_macro, "F1"); }, true,
     "File Menu Macro (15 chars max): "},
    {5, '8', "12345678901234567\r",
     [](UserRecord &r) { set_field_text(r.default_macro, "123456789012345"); }, true,
     "Default Macro (15 chars max): "},
    {5, 'X', "\x1b", nullptr, false, "Comment: "},
};
// Both sections go into one instantiation; the section number in the test name tells them apart.
INSTANTIATE_TEST_SUITE_P(Sections2And5, FieldKeys, ::testing::ValuesIn(SECTION2_CASES),
                         field_case_name);

// Screen sizes are stored less 2: a height of 16 becomes 14 and a width of 200 becomes 198. The
// accepted ranges are 16 to 100 and 40 to 200, with both ends tried from either side. The check
// sees the low 16 bits, so 65576 counts as 40 and stores 38. The protocol prompt reads one key and
// ends even if that key is refused; a space stores 0, and letters are upper-cased.
const FieldCase SECTION3_CASES[] = {
    {3, 'T', "S", [](UserRecord &r) { r.tabs = 0; }, true, "Send Tab as: [Tab/Spaces] "},
    {3, 'T', "T", nullptr, true, "Send Tab as: "},
    {3, 'T', "\r", nullptr, false, "Send Tab as: "},
    {3, 'L', "16\r", [](UserRecord &r) { r.screen_height = 14; }, true, "Display Screen Height: "},
    {3, 'L', "100\r", [](UserRecord &r) { r.screen_height = 98; }, true, "Display Screen "},
    {3, 'L', "15\r", nullptr, false, "Display Screen Height: "},
    {3, 'L', "101\r", nullptr, false, "Display Screen Height: "},
    {3, 'W', "40\r", [](UserRecord &r) { r.screen_width = 38; }, true, "Display Screen Width: "},
    {3, 'W', "200\r", [](UserRecord &r) { r.screen_width = 198; }, true, "Display Screen Width: "},
    {3, 'W', "39\r", nullptr, false, "Display Screen Width: "},
    {3, 'W', "201\r", nullptr, false, "Display Screen Width: "},
    {3, 'W', "65576\r", [](UserRecord &r) { r.screen_width = 38; }, true, "Display "}, // 40
    {3, 'N', "3\r", [](UserRecord &r) { r.nulls = 3; }, true,
     "Number of Nulls to Send After <cr>: "},
    {3, 'C', "42\r", [](UserRecord &r) { r.calls = 42; }, true,
     "Number of Previous Calls To This System: "},
    {3, 'D', "@", [](UserRecord &r) { r.default_protocol = '@'; }, true,
     "First Letter of Default File Transfer Protocol [SPACE=None]: "},
    {3, 'D', "x", [](UserRecord &r) { r.default_protocol = 'X'; }, true, "First Letter "},
    {3, 'D', "1", [](UserRecord &r) { r.default_protocol = '1'; }, true, "First Letter "},
    {3, 'D', " ", [](UserRecord &r) { r.default_protocol = 0; }, true, "First Letter "},
    {3, 'D', "0", nullptr, false, "First Letter "},
    {3, 'D', "!", nullptr, false, "First Letter "},
    {3, 'D', "\r", nullptr, false, "First Letter "},
    {3, 'D', "\x1b[A", nullptr, false, "First Letter "}, // Up and its scan code 'H'
};
INSTANTIATE_TEST_SUITE_P(Section3, FieldKeys, ::testing::ValuesIn(SECTION3_CASES), field_case_name);

// Message counts are 32-bit and signed in the record: 4294967290 - 4294967296 = -6. Choosing both
// actions adds the axe bit and leaves the expire-by-date bit in place.
const FieldCase SECTION4_CASES[] = {
    {4, 'T', "90\r", [](UserRecord &r) { r.expire_minutes = 90; }, true,
     "Time Given Before Expire (Minutes) [600]: "},
    {4, 'U', "30\r", [](UserRecord &r) { r.expire_used = 30; }, true,
     "Expire Time Used (Minutes) [5]: "},
    {4, 'U', "\r", nullptr, false, "Expire Time Used (Minutes) [5]: "},
    {4, 'E', " ",
     [](UserRecord &r) {
         // Choosing no expiry clears the whole flag byte or word, so the demote action goes as
         // well as the date bit.
         r.expire_flags = 0;
         // The date is wiped too, so no old date remains in a record that no longer expires.
         r.expire_date = 0;
     },
     true, "Expire By: [Date/Time/Both/SPACE=None] "},
    {4, 'E', "\x1b", nullptr, false, "Expire By: "},
    {4, 'A', "B", [](UserRecord &r) { r.expire_flags |= EXPIRE_DEMOTE | EXPIRE_AXE; }, true,
     "Action: [Demote/Axe/Both/SPACE=None] "},
    {4, 'A', "\r", nullptr, false, "Action: "},
    {4, 'D', "1234\r", [](UserRecord &r) { r.msgs_read = 1234; }, true, "Total Messages Read: "},
    {4, 'S', "4294967290\r", [](UserRecord &r) { r.msgs_entered = -6; }, true,
     "Number of Messages Entered: "},
    {4, 'S', "\x1b", nullptr, false, "Number of Messages Entered: "},
};
INSTANTIATE_TEST_SUITE_P(Section4, FieldKeys, ::testing::ValuesIn(SECTION4_CASES), field_case_name);

// ---- the yes/no options of section 3 --------------------------------------------------------

struct YesNoCase {
    // All of these options belong to section 3, so a row needs no section of its own.
    int key;
    const char *prompt;
    // Picks the word for bit. The same value can occur in both words: 0x0004 is 'I' in flags and
    // 'G' in flags2.
    bool second_word; // flags2 rather than flags
    uint16_t bit;
    bool negative; // a set bit means "no"
};

// The two negative rows, 'O' and 'I', clear their bit on yes. With all bits set, Y to 'O' turns
// 0xFFFF into 0xFFF7.
const YesNoCase YES_NO_CASES[] = {
    {'O', "Use Opus Full Screen Editor: [Y/N] ", false, 0x0008, true},
    {'A', "Answered Login Questions? [Y/N] ", false, 0x0040, false},
    {'G', "Ask About Graphics Every Login? [Y/N] ", true, 0x0004, false},
    {'I', "Use IBM Extended Graphics Characters: [Y/N] ", false, 0x0004, true},
    {'U', "Use Graphics Menus? [Y/N] ", true, 0x0008, false},
    {'B', "Block Chat Attempts From Other Users? [Y/N] ", true, 0x4000, false},
    {'S', "Send ClearScreen Codes? [Y/N] ", false, 0x0080, false},
    {'1', "Show Time Remaining At Menu Prompt? [Y/N] ", true, 0x0010, false},
    {'H', "Use Menu HotKeys? [Y/N] ", true, 0x0001, false},
    {'Q', "Return To Last Menu Instead Of Main Menu? [Y/N] ", true, 0x0002, false},
    {'K', "Remove Graphics Characters: [Y/N] ", false, 0x0200, false},
    {'M', "Pause Between Screens? {More?}: [Y/N] ", false, 0x0010, false},
};

class YesNoKeys : public FieldEditors, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoKeys, SetOrClearTheirBit) {
    const YesNoCase &c = GetParam();
    // Starting from all zeros and from all ones shows both setting and clearing, and that the
    // other 15 bits stay as they were.
    for (uint16_t start : {uint16_t{0x0000}, uint16_t{0xFFFF}}) {
        // The last script has an unknown letter and an Up key before the "y"; both must be skipped
        // without ending the prompt.
        for (const char *answer : {"Y", "n", "\r", "\x1b", "X\x1b[Ay"}) {
            SCOPED_TRACE(testing::Message() << "start " << start << " answer "
                                            << testing::PrintToString(std::string(answer)));
            // GoogleTest calls SetUp once per test, so every pass has to restore the record, flags
            // and action itself.
            SetUp();
            rec().flags = start;
            rec().flags2 = start;
            // 'Q' answered with yes also changes a menu below the main one. 4341 lies above the
            // 4337 that 'M' stores for Main, so here the flag bit alone may change.
            rec().menu = 4341;
            before = rec();
            type_keys(*prog, answer);
            press(3, c.key);

            // The last character of the script decides: 'y' for the mixed one, and Enter or Esc as
            // answers that change nothing.
            char key = static_cast<char>(answer[std::strlen(answer) - 1]);
            UserRecord expected = before;
            // A reference into expected, so the bit change below lands in the record that is
            // compared.
            uint16_t &word = c.second_word ? expected.flags2 : expected.flags;
            bool answered = key == 'Y' || key == 'y' || key == 'n';
            if (answered) {
                bool yes = key != 'n';
                // The bit is set for yes to a normal option and for no to a negative one, and
                // cleared in the other two cases.
                if (yes != c.negative)
                    word |= c.bit;
                else
                    word &= static_cast<uint16_t>(~c.bit);
            }
            EXPECT_EQ(record_difference(expected, rec()), "");
            // An answer marks the record dirty even when the bit already had that value, such as Y
            // with all bits set.
            EXPECT_EQ(prog->store.record_dirty, answered);
            EXPECT_EQ(prog->editor.editor_action, ACTION_REDRAW);
            EXPECT_TRUE(keys_all_read(*prog));
            EXPECT_TRUE(status_starts_with(*prog, c.prompt)) << status_text(*prog);
        }
    }
}

// The prefix is shared with the FieldKeys cases; the full test names still differ through the
// suite name.
INSTANTIATE_TEST_SUITE_P(Section3, YesNoKeys, ::testing::ValuesIn(YES_NO_CASES));

// Turning the option on lifts menu 0 to the main menu, and turning it off leaves menu 0 alone, so
// the correction belongs to the yes answer.
TEST_F(FieldEditors, QuickMenuYesGivesAMenuBelowMainTheMainMenu) {
    rec().menu = 0;
    type_keys(*prog, "Y");
    press(3, 'Q');
    EXPECT_TRUE(rec().flags2 & FLAG2_QUICK_MENU);
    EXPECT_EQ(rec().menu, MENU_MAIN);

    SetUp();
    rec().menu = 0;
    rec().flags2 |= FLAG2_QUICK_MENU;
    type_keys(*prog, "N");
    press(3, 'Q');
    EXPECT_FALSE(rec().flags2 & FLAG2_QUICK_MENU);
    EXPECT_EQ(rec().menu, 0);
}

// ---- keys that are no hot letter of the section ---------------------------------------------

struct IgnoredCase {
    // A pair of section and key that the section's editor has to pass over.
    int section;
    int key;
};

class IgnoredKeys : public FieldEditors, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredKeys, DoNothingAtAll) {
    const IgnoredCase &c = GetParam();
    // These keys would answer many of the prompts, so a hot letter taken by mistake would read
    // some of them or change the record.
    type_keys(*prog, "Y1\r");
    press(c.section, c.key);
    EXPECT_EQ(record_difference(before, rec()), "");
    EXPECT_FALSE(prog->store.record_dirty);
    // The untouched action tells the caller that the key is still free for something else.
    EXPECT_EQ(prog->editor.editor_action, ACTION_UNCLAIMED);
    EXPECT_FALSE(keys_all_read(*prog)) << "no key may be read";
    EXPECT_EQ(status_text(*prog), "") << "nothing may be printed";
}

// Some of these keys are live elsewhere: 6, 7 and 8 work in section 5 but not in 2, and 'P' works
// in 2 but not in 5. The lower-case 'l' shows that hot letters are expected in upper case.
INSTANTIATE_TEST_SUITE_P(
    Keys, IgnoredKeys,
    ::testing::Values(IgnoredCase{1, 0}, IgnoredCase{1, 'M'}, IgnoredCase{1, 'Z'},
                      IgnoredCase{1, '6'}, IgnoredCase{1, '0'}, IgnoredCase{1, 'l'},
                      IgnoredCase{2, '6'}, IgnoredCase{2, '7'}, IgnoredCase{2, '8'},
                      IgnoredCase{2, 'L'}, IgnoredCase{2, 0}, IgnoredCase{5, 'O'},
                      IgnoredCase{5, 'P'}, IgnoredCase{5, 'Z'}, IgnoredCase{3, 'P'},
                      IgnoredCase{3, 'E'}, IgnoredCase{3, '2'}, IgnoredCase{3, 0},
                      IgnoredCase{4, 'M'}, IgnoredCase{4, 'N'}, IgnoredCase{4, 0},
                      IgnoredCase{4, 'B'}));

// ---- names, passwords and the call time -----------------------------------------------------

TEST_F(FieldEditors, NamesSwapFieldsInAliasMode) {
    // Longer than the name field holds, so every case also checks that the entry is cut.
    const std::string forty(40, 'x');
    struct {
        // In alias mode 'N' edits the alias and 'A' the real name. Changing a name needs a new
        // index in either mode, while changing the alias needs one in alias mode alone.
        int key;
        bool alias_mode;
        bool index_needed;
        void (*change)(UserRecord &, const std::string &);
    } cases[] = {
        {'N', false, true, [](UserRecord &r, const std::string &t) { set_field_text(r.name, t); }},
        {'A', false, false,
         [](UserRecord &r, const std::string &t) { set_field_text(r.alias, t); }},
        {'N', true, true, [](UserRecord &r, const std::string &t) { set_field_text(r.alias, t); }},
        {'A', true, true, [](UserRecord &r, const std::string &t) { set_field_text(r.name, t); }},
    };
    // The order matters: the alias-mode cases come last because SetUp leaves the option set once
    // it is on.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<char>(c.key) << " alias mode " << c.alias_mode);
        SetUp();
        if (c.alias_mode) prog->config.option_flags |= OPT_ALIAS_MODE;
        type_keys(*prog, forty + "\r");
        press(1, c.key);
        UserRecord expected = before;
        // The expected record is filled from all 40 characters, so this relies on set_field_text
        // cutting the text to the field just as the editor does.
        c.change(expected, "X" + forty.substr(1)); // the first letter is capitalised
        EXPECT_EQ(record_difference(expected, rec()), "");
        EXPECT_TRUE(prog->store.record_dirty);
        EXPECT_EQ(prog->store.index_needed, c.index_needed);
    }
    // The last case wrote the real name, which is what this looks at; strlen also depends on the
    // terminator being there.
    EXPECT_EQ(std::strlen(rec().name), 35u) << "room for 35 characters in name";
}

// Run in alias mode, where a real change through either key would ask for a new index.
TEST_F(FieldEditors, UnchangedNameLeavesTheIndexAlone) {
    for (int key : {'N', 'A'}) {
        SetUp();
        prog->config.option_flags |= OPT_ALIAS_MODE;
        type_keys(*prog, "\r");
        press(1, key);
        EXPECT_FALSE(prog->store.index_needed);
        EXPECT_FALSE(prog->store.record_dirty);
    }
}

// The refusal comes before any key is read, so "abc" and Enter are still queued, yet the hot
// letter counts as handled and asks for a redraw.
TEST_F(FieldEditors, EncryptedPasswordsCannotBeChanged) {
    prog->config.option_flags |= OPT_ENCRYPTED_PASSWORDS;
    type_keys(*prog, "abc\r");
    press(1, 'P');
    EXPECT_EQ(status_text(*prog), "Not allowed to change encrypted passwords.  Sorry.");
    EXPECT_EQ(record_difference(before, rec()), "");
    EXPECT_FALSE(prog->store.record_dirty);
    EXPECT_EQ(prog->editor.editor_action, ACTION_REDRAW);
    EXPECT_FALSE(keys_all_read(*prog));
}

TEST_F(FieldEditors, PasswordChangeLeavesTheSavedOptionsAlone) {
    // Assigned rather than or-ed in, so the comparison at the end covers the whole option word and
    // catches any bit the edit leaves changed.
    prog->config.option_flags = OPT_AUTO_SAVE;
    type_keys(*prog, "newpass\r");
    press(1, 'P');
    EXPECT_EQ(field_text(rec().password), "Newpass");
    EXPECT_EQ(prog->config.option_flags, OPT_AUTO_SAVE);
}

TEST_F(FieldEditors, HiddenPasswordIsNeverShownWhileChanged) {
    rec().privilege = PRIV_SYSOP; // at or above password_hide_level: hidden on the screen
    before = rec();
    // Enter alone keeps the password, though the editor never displayed it.
    type_keys(*prog, "\r");
    press(1, 'P');
    EXPECT_EQ(status_text(*prog), "Password: [--={Hidden}=--]");
    EXPECT_EQ(record_difference(before, rec()), "");
    EXPECT_FALSE(prog->store.record_dirty);

    // The second half types a replacement; it checks the password itself, so no new snapshot is
    // needed.
    SetUp();
    rec().privilege = PRIV_SYSOP;
    type_keys(*prog, "\x1b[Cz\r"); // Right, then a letter: nothing of the old text to keep
    press(1, 'P');
    EXPECT_EQ(field_text(rec().password), "Z");
    EXPECT_EQ(status_text(*prog).find("secret"), std::string::npos);
    EXPECT_TRUE(prog->store.record_dirty);
}

// A password holding console controls is shown in its prompt and its editor as glyphs: the
// screen is not erased, no request reaches the terminal, Enter keeps the password as it was.
TEST_F(FieldEditors, PasswordWithControlSequencesIsShownAsGlyphs) {
    for (const ControlText &t : control_texts()) {
        SCOPED_TRACE(t.kind);
        SetUp();
        ScreenCapture terminal;
        // Taken after SetUp, which attaches a capture of its own; this one collects the bytes sent
        // to the terminal in this pass.
        attach_screen_capture(*prog, terminal);
        clear_screen(*prog);
        screen_flush(*prog);
        clear_status_line(*prog);
        set_field_text(rec().password, t.bytes);
        // The password goes in after the screen was cleared and flushed, so whatever its bytes
        // cause is output of the edit below.
        before = rec();
        type_keys(*prog, "\r");
        press(1, 'P');
        // Output still waiting in the renderer must reach the capture before its bytes are
        // examined.
        screen_flush(*prog);
        std::string prompt = "Password: [" + t.bytes + "] ";
        // The text appears twice: in the brackets of the prompt and again as the editor's starting
        // text behind it.
        EXPECT_EQ(status_text(*prog), prompt + t.bytes);
        EXPECT_EQ(screen_text_at(*prog, 1, 1, 1), " ") << "the screen was never erased";
        EXPECT_EQ(terminal_drew_only_glyphs(terminal.bytes, prog->screen.text), "");
        EXPECT_EQ(record_difference(before, rec()), "");
        // The capture is destroyed at the end of the pass while prog lives on, so the sink must be
        // detached or the next output would go through a dangling pointer.
        prog->screen.renderer.sink = nullptr; // terminal ends with this pass
    }
}

TEST_F(FieldEditors, VisiblePasswordIsEditedInPlace) {
    // Three steps right put the cursor on the second "r" sound of the word, before "ret", and Del
    // removes that "r". No letter is typed, so the first one is not capitalised.
    type_keys(*prog, "\x1b[C\x1b[C\x1b[C\x1b[3~\r"); // Right three times, Del: "secet"
    press(1, 'P');
    EXPECT_EQ(field_text(rec().password), "secet");
    EXPECT_TRUE(prog->store.record_dirty);
}

TEST_F(FieldEditors, TextWithoutTerminatorIsReadWithinItsField) {
    // Filling the field to its last byte leaves nothing to stop a plain string read from running
    // on into the following data.
    std::memset(rec().phone, '7', sizeof rec().phone); // no NUL in the whole field
    before = rec();
    type_keys(*prog, "\x1b[H\x1b[3~\r"); // Home, Del: the text as edited lost one character
    press(1, '#');
    // The editor takes at most 15 characters of the phone field; deleting the first leaves 14, and
    // the remaining bytes are zeroed.
    EXPECT_EQ(field_text(rec().phone), std::string(14, '7'));
    EXPECT_EQ(rec().phone[14], '\0');
    EXPECT_EQ(rec().phone[15], '\0');
    EXPECT_EQ(std::memcmp(rec().alias, before.alias, sizeof rec().alias), 0);
}

TEST_F(FieldEditors, CallTimeCurrentStoresNow) {
    type_keys(*prog, "C");
    // The clock is read on both sides of the edit, so the stored time must lie between them and
    // the test holds even if a second passes.
    int64_t low = clock_now();
    press(1, 'L');
    int64_t high = clock_now();
    EXPECT_GE(rec().last_call, low);
    EXPECT_LE(rec().last_call, high);
    EXPECT_EQ(rec().first_call, before.first_call);
    EXPECT_TRUE(prog->store.record_dirty);
}

TEST_F(FieldEditors, WorkWithTheTeletypeEditorOfTheDosMethod) {
    // Both bits are set from here on, and the four edits below share one record without a SetUp
    // between them.
    prog->config.option_flags = OPT_VIDEO_FORCED | OPT_VIDEO_DOS;
    prog->frame.run_flags |= RUN_ANSI_PRESENT;

    type_keys(*prog, "jo\r");
    press(1, 'N');
    EXPECT_EQ(field_text(rec().name), "Jo");
    EXPECT_TRUE(prog->store.index_needed);

    type_keys(*prog, "\x0c"); // Ctrl+L confirms an empty entry: the field is cleared
    press(1, '#');
    EXPECT_EQ(field_text(rec().phone), "");

    // The status line is emptied because the exact comparison below would otherwise include what
    // earlier prompts left there.
    clear_status_line(*prog);
    type_keys(*prog, "#42\r");
    press(2, 'N');
    EXPECT_EQ(rec().menu, 42);
    EXPECT_EQ(status_text(*prog), "Menu Number: 42");

    clear_status_line(*prog);
    // Month 6, day 15, year 2021 and hour 13; the empty minutes and seconds count as 0, which
    // gives 13:00:00.
    type_keys(*prog, "S6\r15\r2021\r13\r\r\r");
    press(1, 'F');
    EXPECT_EQ(rec().first_call, local_time(2021, 6, 15, 13));
    EXPECT_TRUE(status_starts_with(*prog, "First Call [Time: [HH:MM:SS]  Hour: 13"))
        << status_text(*prog);
}

TEST_F(FieldEditors, OecNameOfEightLettersFillsTheFieldAndSparesTheCounter) {
    // A nonzero counter makes a terminating zero written over it visible.
    rec().spann[0] = 0xAB;
    before = rec();
    type_keys(*prog, "abcdefgh\r");
    press(2, 'S');
    // The eight bytes are compared by length because a full name leaves no room for a terminator.
    EXPECT_EQ(std::memcmp(rec().oec_file, "ABCDEFGH", 8), 0);
    EXPECT_EQ(rec().spann[0], 0xAB);
}

} // namespace
