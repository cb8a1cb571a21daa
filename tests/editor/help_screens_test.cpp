/*
 * These tests run the help screens, the Utilities and Global menus and the dimmed record screen
 * against a program whose keys come from a script. The fixture fills one user record and the
 * settings that the help text shows, then each test calls a screen function and reads what it left
 * behind. Box tests compare the composed work image cell by cell with the row tables, while the
 * paging tests read the live screen to see which help is up. A help screen waits for a key, so the
 * keys must be scripted before show_help is called.
 */
#include "editor/help_screens.h"

#include "console/key_input.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "program.h"
#include "support/screen_rows.h"
#include "support/test_program.h"
#include "userdb/record_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One expected row of a box: its cells from the box's left column to its right one.
struct BoxRow {
    // Screen row counted from 1. expect_box checks that it equals the box's top plus the entry's
    // index, so a row added in the middle means renumbering the ones after it.
    int row;
    const char *text;
    // One letter per screen cell, not per byte of text: a frame character takes several bytes in
    // the source but has a single letter here.
    const char *attrs;
};

// Rows 3 to 22 in columns 11 to 69, so each string covers 59 cells. The lone k in row 17 stands at
// offset 32, which is column 11 + 32 = 43: the 0 of Continue Searching, expected unlit because the
// fixture sets up no search.
const BoxRow MAIN_HELP_ROWS[] = {
    {3, "╔═══════════════════Main═Help═Screen══════════════════F1══╗",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
    {4, "║        ^ = CTRL           │                             ║",
     "fwwwwwwwwhhhhhhhhwwwwwwwwwwwbwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {5, "║  Key:  Function:          │  Key:  Function:            ║",
     "fwwbbbbbbbbbbbbbbbwwwwwwwwwwbwwbbbbbbbbbbbbbbbwwwwwwwwwwwwf"},
    {6, "║   R    Goto Record #      │ SPACE  Select ScrnSect      ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {7, "║   @    Tag/Untag Record   │  ESC   Quit                 ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {8, "║   *    Utilities          │  INS   Add New User         ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {9, "║  +/-   Inc/Dec Record #   │  DEL   Toggle User Status   ║",
     "fwyywyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {10, "║  ^H    Pwd Hide Toggle    │ HOME   First Record         ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {11, "║  ^I    Update Index       │  END   Last Record          ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {12, "║  ^N    Next Tagged        │  <-    Decrement Record #   ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {13, "║  ^P    Previous Tagged    │  ->    Increment Record #   ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {14, "║  ^->   Next Tagged        │  UP    Up 1 ScrnSect        ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {15, "║  ^<-   Previous Tagged    │ DOWN   Down 1 ScrnSect      ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {16, "║  ^R    Re-Load Record     │  F9    DOS Shell            ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {17, "║  ^S    Save Options       │   0    Continue Searching   ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyykyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {18, "║  ^U    UnTag All Records  │                             ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {19, "║  ^V    Viewer             │  F1    Main Help            ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {20, "║  ^X    Toggle Graphics    │  F2    Utilities Help       ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {21, "║                           │                             ║",
     "fwyyyyywwwwwwwwwwwwwwwwwwwwwbwyyyyywwwwwwwwwwwwwwwwwwwwwwwf"},
    {22, "╚════Press═ENTER═for═More,═Any═Other═Key═to═Exit═Help═════╝",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
};

// Rows 4 to 22 in columns 12 to 68, 57 cells each. USER.SAV, the DPMI text and Freq=15 repeat
// values given in SetUp, so the two must change together. The #### in row 17 is a placeholder that
// the test replaces with the number read from the screen.
const BoxRow UTILITIES_HELP_ROWS[] = {
    {4, "╔═══════════════Utilities═Help═Screen═══════════════F2══╗",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
    {5, "║                                                       ║",
     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {6, "║ Adduser      :  Add New User to Database              ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {7, "║ rEstore      :  Restore Records from USER.SAV         ║",
     "fwwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {8, "║ Find         :  Search for Specific User Information  ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {9, "║ Global       :  Make Certain Changes to All Records   ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {10, "║ sOrt         :  Sort Database                         ║",
     "fwwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {11, "║ Report       :  Generate a User Information Report    ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {12, "║ User status  :  Change a User's Status                ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {13, "║ Verify users :  Check for valid user Names and ID's   ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {14, "║ sWap records :  Swap Two Records with Each Other      ║",
     "fwwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {15, "║ Zap database :  Remove/Purge Unwanted Records         ║",
     "fwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {16, "║                                                       ║",
     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {17, "║ Available RAM:  #### bytes                            ║",
     "fwhhhhhhhhhhhhhwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {18, "║   MultiTasker:  DPMI [OS/2 or Windows]  Freq=15       ║",
     "fwwwhhhhhhhhhhhwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {19, "║                                                       ║",
     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {20, "║ NOTE:  ScrnSect 5 will be displayed over ScrnSect 2.  ║",
     "fwhhhhhwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {21, "║                                                       ║",
     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf"},
    {22, "╚══════════════Press═Any═Key═to═Exit═Help═══════════════╝",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
};

// Rows 7 to 15 in columns 25 to 55, 31 cells each. The y falls on the capital letter of each
// label, which is not always the first one: in rEstore it is the second cell of the word.
const BoxRow UTILITIES_MENU_ROWS[] = {
    {7, "╔══════════Utilities════════*═╗", "fffffffffffffffffffffffffffffff"},
    {8, "║              │              ║", "fwwwwwwwwwwwwwwbwwwwwwwwwwwwwwf"},
    {9, "║ Adduser      │ rEstore      ║", "fwywwwwwwwwwwwwbwwywwwwwwwwwwwf"},
    {10, "║ Find         │ Global       ║", "fwywwwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {11, "║ sOrt         │ Report       ║", "fwwywwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {12, "║ User status  │ Verify       ║", "fwywwwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {13, "║ sWap records │ Zap          ║", "fwwywwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {14, "║              │              ║", "fwwwwwwwwwwwwwwbwwwwwwwwwwwwwwf"},
    {15, "╚════════Select═Option════════╝", "fffffffffffffffffffffffffffffff"},
};

// Same frame and size as the Utilities menu. In spOec the y is on the third letter, two cells
// further right than in Debit above it.
const BoxRow GLOBAL_MENU_ROWS[] = {
    {7, "╔═══════════Global══════════G═╗", "fffffffffffffffffffffffffffffff"},
    {8, "║              │              ║", "fwwwwwwwwwwwwwwbwwwwwwwwwwwwwwf"},
    {9, "║ Credit       │ Debit        ║", "fwywwwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {10, "║ sEction      │ Keys         ║", "fwwywwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {11, "║ Language     │ spOec        ║", "fwywwwwwwwwwwwwbwwwywwwwwwwwwwf"},
    {12, "║ Privilege    │ Ratios       ║", "fwywwwwwwwwwwwwbwywwwwwwwwwwwwf"},
    {13, "║ Spann files  │              ║", "fwywwwwwwwwwwwwbwwwwwwwwwwwwwwf"},
    {14, "║              │              ║", "fwwwwwwwwwwwwwwbwwwwwwwwwwwwwwf"},
    {15, "╚════════Select═Option════════╝", "fffffffffffffffffffffffffffffff"},
};

// Terminal bytes of the keys the scripts type.
const char *const KEY_ENTER = "\r";
// This byte also begins the function and arrow key sequences below, so only the pause after it
// tells a lone Esc from the start of a longer key.
const char *const KEY_ESC = "\x1b";
const char *const KEY_F1 = "\x1bOP";
const char *const KEY_F2 = "\x1bOQ";
const char *const KEY_F9 = "\x1b[20~";
const char *const KEY_UP = "\x1b[A";

// Gives each test a fresh program with predictable screen contents. The tests change its public
// state directly and need no database file.
class HelpScreensTest : public ::testing::Test {
  protected:
    // Values set here appear in the expected rows or in the record screen behind the boxes, so
    // changing one can break cell comparisons far from this method.
    void SetUp() override {
        // A fixed zone keeps the times drawn from the record the same on every machine.
        clock_set_time_zone("UTC0");
        prog = make_program();
        // Terminal output is dropped, because the tests look at the screen images kept in memory.
        prog->screen.renderer.sink = [](const char *, size_t) {};
        prog->keys.scripted = true;
        UserRecord &r = prog->store.record_buffer;
        // Copies the 19 letters of the name without a terminator.
        std::memcpy(r.name, "Alice B. Wonderland", 19);
        r.privilege = 0x50;
        r.last_call = r.first_call = 1709649015;
        r.user_id = 1709649015;
        prog->store.current_record = 7;
        prog->store.record_count = 12;
        // Two bytes more than the 12 records. Record n uses byte n - 1, so the current record 7 is
        // well inside the table.
        prog->editor.tag_table.assign(14, 0);
        prog->frame.live_database = true;
        prog->config.timeslice_frequency = 15;
        prog->keys.multitasker_flags = MULTITASKER_HOST_RELEASE;
        std::memcpy(prog->config.save_file, "USER.SAV", 8);
    }

    // Keys the terminal sends, each a little after the one before (so an Esc stands alone).
    void type(const std::vector<const char *> &keys) {
        // Keys are added at the end of the script, so any that an earlier call left unread would
        // be read first. A test that loops over cases has to use them all up or clear the script.
        for (const char *key : keys)
            prog->keys.script.push_back({500, key});
    }

    // The record screen as the help and menus draw it behind their boxes, dimmed.
    ScreenImage dimmed_record_screen() {
        // The drawing functions write to the program's work image, which at this point holds the
        // screen under test. It is saved first and put back before returning, so the comparison
        // does not destroy its own subject.
        ScreenImage saved = prog->screen.work_image;
        prog->screen.work_image = screen_template;
        fill_editor_record_screen(*prog);
        draw_frame(*prog, prog->editor.current_section, 1, 1, 1, 1, false);
        ScreenImage dimmed = prog->screen.work_image;
        prog->screen.work_image = saved;
        return dimmed;
    }

    // Compares a box with its expected rows and its shadow (the dimmed screen's characters
    // in 0x08), and every other cell with the dimmed screen.
    void expect_box(const ScreenImage &image, int left, int top, int right, int bottom,
                    const BoxRow *rows, size_t count) {
        // A mismatch ends only this helper, not the calling test. It also keeps the row loop from
        // running with a table that does not fit the box, for example anything but 22 - 3 + 1 = 20
        // rows for the main help.
        ASSERT_EQ(count, static_cast<size_t>(bottom - top + 1));
        for (size_t i = 0; i < count; i++) {
            EXPECT_EQ(rows[i].row, top + static_cast<int>(i));
            EXPECT_EQ(compare_cells(image, left, rows[i].row, rows[i].text, rows[i].attrs), "");
        }
        // Built from the current program state, so a test must not change the record or the
        // section between showing the box and calling this helper.
        ScreenImage behind = dimmed_record_screen();
        for (int row = 1; row <= IMAGE_ROWS; row++)
            for (int column = 1; column <= IMAGE_COLUMNS; column++) {
                // Cells inside the box were already compared with the expected rows.
                if (column >= left && column <= right && row >= top && row <= bottom) continue;
                // The shadow is two columns wide on the right and one row high below, shifted down
                // by one row and right by two columns. For the main help at 11,3 to 69,22 it
                // covers columns 70 and 71 in rows 4 to 22, and columns 13 to 71 in row 23.
                bool shadow =
                    (column > right && column <= right + 2 && row > top && row <= bottom) ||
                    (row == bottom + 1 && column >= left + 2 && column <= right + 2);
                // Characters must match in the shadow too, since it changes only the colour of
                // what lies behind the box.
                EXPECT_EQ(image_char(image, column, row), image_char(behind, column, row))
                    << "column " << column << " row " << row;
                EXPECT_EQ(image_attr(image, column, row),
                          shadow ? 0x08 : image_attr(behind, column, row))
                    << "column " << column << " row " << row;
            }
    }

    // The title on the top line of the help box that the screen shows, or "" for none.
    std::string shown_help() {
        // Looks for each title where its own box puts it: the main box starts in row 3 and the
        // utilities box in row 4. cp437_row turns the frame characters between the words into the
        // screen's code page, so that the lengths 16 and 21 count cells.
        if (screen_text_at(*prog, 31, 3, 16) == cp437_row("Main═Help═Screen")) return "main";
        if (screen_text_at(*prog, 28, 4, 21) == cp437_row("Utilities═Help═Screen"))
            return "utilities";
        return "";
    }

    // Held by pointer so that a test can swap in a new program halfway, as the presenting test
    // does for each case.
    std::unique_ptr<Program> prog;
};

// The view must give tag 0 whenever the table has no byte for the current record. Record 12 needs
// index 11, which a table of 11 bytes lacks, while record 11 reads its last byte at index 10.
// Record 0 has no index at all and must not be looked up.
TEST_F(HelpScreensTest, RecordScreenViewTakesTheEditorAndFrameState) {
    const struct {
        const char *what;
        uint16_t current_record;
        size_t table_size; // tag_table bytes; 0 = discarded
        uint16_t search_field;
        bool user_files, live;
        uint8_t tag; // expected
    } cases[] = {
        {"the current record's byte", 7, 14, 0, false, true, 0x0B},
        {"the first record", 1, 14, 0x0002, true, false, 0x01},
        {"a discarded table", 7, 0, 0, false, true, 0},
        {"a table short of the record", 12, 11, 0x0010, true, true, 0},
        {"the last byte the table has", 11, 11, 0, false, false, 0x04},
        {"record 0", 0, 14, 0, false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prog->store.current_record = c.current_record;
        prog->editor.tag_table.assign(c.table_size, 0);
        // Each mark has its own value, so a lookup that is off by one record gives a wrong tag.
        // The size checks keep these writes inside the shorter tables.
        if (c.table_size >= 7) prog->editor.tag_table[6] = 0x0B;   // record 7
        if (c.table_size >= 1) prog->editor.tag_table[0] = 0x01;   // record 1
        if (c.table_size >= 11) prog->editor.tag_table[10] = 0x04; // record 11
        prog->editor.current_section = 4;
        prog->editor.search_field = c.search_field;
        prog->frame.has_user_files = c.user_files;
        prog->frame.live_database = c.live;
        RecordScreenView view = record_screen_view(*prog);
        EXPECT_EQ(view.section, 4);
        EXPECT_EQ(view.tag, c.tag);
        EXPECT_EQ(view.search_set, c.search_field != 0);
        EXPECT_EQ(view.has_user_files, c.user_files);
        EXPECT_EQ(view.live_database, c.live);
    }
}

// The Esc makes show_help return. The work image keeps the box afterwards, which is what gets
// compared.
TEST_F(HelpScreensTest, MainHelpBoxCellByCell) {
    type({KEY_ESC});
    show_help(*prog, '?');
    expect_box(prog->screen.work_image, 11, 3, 69, 22, MAIN_HELP_ROWS, std::size(MAIN_HELP_ROWS));
    EXPECT_EQ(shown_help(), "main");
}

// Without a search the 0 has attribute 0x10, black on blue, and so cannot be seen although the
// character is in the image. Any nonzero search_field should turn it to 0x1E, yellow on blue.
TEST_F(HelpScreensTest, ContinueSearchingKeyIsLitOnlyOnceASearchIsSetUp) {
    type({KEY_ESC});
    show_help(*prog, '?');
    EXPECT_EQ(image_attr(prog->screen.work_image, 43, 17), 0x10);
    EXPECT_EQ(image_char(prog->screen.work_image, 43, 17), '0');
    prog->editor.search_field = 0x0002;
    type({KEY_ESC});
    show_help(*prog, '?');
    EXPECT_EQ(image_attr(prog->screen.work_image, 43, 17), 0x1E);
    EXPECT_EQ(image_attr(prog->screen.work_image, 44, 17), 0x1E);
}

TEST_F(HelpScreensTest, UtilitiesHelpBoxCellByCell) {
    type({KEY_ESC});
    show_help(*prog, SCAN_F2);
    const ScreenImage &image = prog->screen.work_image;

    // The free memory is the machine's: it is read back, checked, and put into the rows.
    std::string ram = image_cells(image, 30, 17, 24);
    size_t digits = ram.find_first_not_of("0123456789");
    // The number must begin right at column 30 and be followed directly by the word bytes;
    // otherwise the row could not be rebuilt below.
    ASSERT_GT(digits, 0u);
    ASSERT_EQ(ram.substr(digits, 6), " bytes");
    EXPECT_GT(std::stoull(ram.substr(0, digits)), 1024ull * 1024);
    std::string number = ram.substr(0, digits);
    std::vector<BoxRow> rows(std::begin(UTILITIES_HELP_ROWS), std::end(UTILITIES_HELP_ROWS));
    // The table starts at screen row 4, so row 17 is entry 13.
    std::string ram_row = rows[17 - 4].text;
    size_t hole = ram_row.find("####");
    ASSERT_NE(hole, std::string::npos);
    // Bounds the blanks removed below: at most 30 - 4 = 26 of the 28 that follow the word bytes in
    // the template.
    ASSERT_LE(number.size(), 30u);
    ram_row.replace(hole, 4, number);
    // Keeps the row at 57 cells. A number of 10 digits replaces 4 placeholder characters and makes
    // the row 6 longer, so 6 blanks are erased after " bytes", itself 6 characters long. A value
    // above the megabyte checked earlier has at least 7 digits, so the subtraction does not wrap
    // below zero.
    ram_row.erase(hole + number.size() + 6, number.size() - 4); // blanks the number took
    // The entry only points into ram_row, which must stay alive and unchanged until expect_box is
    // done.
    rows[17 - 4].text = ram_row.c_str();
    expect_box(image, 12, 4, 68, 22, rows.data(), rows.size());
    EXPECT_EQ(shown_help(), "utilities");
}

// The first byte of the name decides: empty, blank, control characters and bytes from 0x80 up give
// the general wording. A DEL at the end of a name is still shown.
TEST_F(HelpScreensTest, RestoreLineNamesTheSaveFileOrSaysSaveFile) {
    struct Case {
        const char *save_file;
        const char *shown;
    };
    const Case cases[] = {
        {"USER.SAV", "USER.SAV"},
        {"", "Save File"},
        {" X.SAV", "Save File"},
        {"\x01X.SAV", "Save File"},
        {"\x80X.SAV", "Save File"},
        {"\x7FX.SAV", "Save File"},               // DEL is a control character too
        {"OLDUSERS.BAK\x7F", "OLDUSERS.BAK\x7F"}, // all 13 bytes, no terminator
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        // Clears the field so that a short name is not followed by the tail of the previous case.
        std::memset(prog->config.save_file, 0, sizeof prog->config.save_file);
        // Copies no terminator, and never more than the field holds, so the 13 byte name fills it
        // completely. The screen code has to stop at the field's size there.
        std::memcpy(prog->config.save_file, c.save_file,
                    std::min(std::strlen(c.save_file), sizeof prog->config.save_file));
        type({KEY_ESC});
        show_help(*prog, SCAN_F2);
        std::string line = std::string("Restore Records from ") + c.shown;
        // Reads one cell more than the text and expects a blank, which shows that the name ends
        // where it should.
        EXPECT_EQ(image_cells(prog->screen.work_image, 30, 7, static_cast<int>(line.size()) + 1),
                  line + " ");
    }
}

// Both wordings are checked with a three digit frequency, one digit longer than the fixture's, to
// show that the number is not cut off.
TEST_F(HelpScreensTest, MultiTaskerLineNamesTheWayTimeIsGivenAway) {
    prog->config.timeslice_frequency = 250;
    prog->keys.multitasker_flags = MULTITASKER_DOS_IDLE;
    type({KEY_ESC});
    show_help(*prog, SCAN_F2);
    EXPECT_EQ(image_cells(prog->screen.work_image, 16, 18, 27), "MultiTasker:  DOS  Freq=250");
    prog->keys.multitasker_flags = MULTITASKER_HOST_RELEASE;
    type({KEY_ESC});
    show_help(*prog, SCAN_F2);
    EXPECT_EQ(image_cells(prog->screen.work_image, 16, 18, 46),
              "MultiTasker:  DPMI [OS/2 or Windows]  Freq=250");
}

// A walk through the help screens: where it starts, what is typed, which screen is shown
// when it returns, and the key left for the editor ("" when every key was used).
struct PagingCase {
    const char *name;
    // Passed to show_help as the key that opened it, and not part of the script. It selects the
    // first screen.
    int first;
    std::vector<const char *> keys;
    const char *last_shown;
    const char *left_over;
};

// The key that leaves help is used up, and the one after it must stay for the editor. In the last
// walk Enter shows the utilities help, F1 goes back to the main help, Enter shows the utilities
// help again, the next Enter leaves, and G remains.
const PagingCase PAGING_CASES[] = {
    {"Esc leaves the main help", '?', {KEY_ESC}, "main", ""},
    {"F1 starts on the main help", SCAN_F1, {"Q", "Z"}, "main", "Z"},
    {"Enter on the main help goes to the utilities help",
     '?',
     {KEY_ENTER, "X", "Y"},
     "utilities",
     "Y"},
    {"F2 from the editor shows the utilities help; Enter there leaves",
     SCAN_F2,
     {KEY_ENTER, "A"},
     "utilities",
     "A"},
    {"F1 on the utilities help shows the main help", SCAN_F2, {KEY_F1, KEY_ESC}, "main", ""},
    {"F1 on the main help keeps it and waits for the next key",
     '?',
     {KEY_F1, KEY_F2, "B", "C"},
     "utilities",
     "C"},
    {"F2 on the utilities help keeps it",
     SCAN_F2,
     {KEY_F2, KEY_F2, KEY_ENTER, "D"},
     "utilities",
     "D"},
    {"an arrow key leaves", '?', {KEY_UP, "E"}, "main", "E"},
    {"another function key leaves", SCAN_F2, {KEY_F9, "F"}, "utilities", "F"},
    {"Enter, F1, Enter, Enter: main, utilities, main, utilities, out",
     '?',
     {KEY_ENTER, KEY_F1, KEY_ENTER, KEY_ENTER, "G"},
     "utilities",
     "G"},
};

TEST_F(HelpScreensTest, PagingFollowsTheKeys) {
    for (const PagingCase &c : PAGING_CASES) {
        SCOPED_TRACE(c.name);
        // Keeps keys left by a failed case from changing the next one.
        prog->keys.script.clear();
        type(c.keys);
        show_help(*prog, c.first);
        EXPECT_EQ(shown_help(), c.last_shown);
        if (*c.left_over) {
            // Reads the remaining key the way the editor would. This has to come before the two
            // checks below, which expect nothing more to be waiting.
            EXPECT_EQ(get_key(*prog), c.left_over[0]);
        }
        EXPECT_TRUE(prog->keys.script.empty());
        // The script can be empty while decoded keys still wait in this second queue, so both are
        // checked.
        EXPECT_TRUE(prog->keys.decoded.empty());
    }
}

// Whether a screen is put up again: after the first flush to the terminal, a test marks a
// cell of the live screen that no help screen writes; presenting again wipes the mark.
struct PresentCase {
    const char *name;
    int first;
    std::vector<const char *> keys;
    // True when the keys lead to a different help screen, false when they ask for the one already
    // shown.
    bool presented_again;
};

const PresentCase PRESENT_CASES[] = {
    {"F1 on the main help", '?', {KEY_F1, KEY_ESC}, false},
    {"F2 on the utilities help", SCAN_F2, {KEY_F2, KEY_ESC}, false},
    {"F1 on the utilities help", SCAN_F2, {KEY_F1, KEY_ESC}, true},
    {"F2 on the main help", '?', {KEY_F2, KEY_ESC}, true},
    {"Enter on the main help", '?', {KEY_ENTER, KEY_ESC}, true},
};

TEST_F(HelpScreensTest, SwitchingToTheScreenShownPresentsNothingAgain) {
    for (const PresentCase &c : PRESENT_CASES) {
        SCOPED_TRACE(c.name);
        // A new program per case, so neither the live screen nor the mark carries over from the
        // case before.
        prog = make_program();
        prog->keys.scripted = true;
        int flushes = 0;
        // The callback is stored inside the program itself, so it captures a plain pointer and
        // does not own the program.
        Program *p = prog.get();
        prog->screen.renderer.sink = [p, &flushes](const char *, size_t) {
            // Only the first flush sets the mark, so a later presentation can wipe it without it
            // being set again. The position counts from 0 here: 79, 23 is the cell read below as
            // column 80, row 24.
            if (flushes++ == 0) text_screen_cell(p->screen.text, 79, 23)->ch = '!';
        };
        type(c.keys);
        show_help(*prog, c.first);
        EXPECT_EQ(screen_char_at(*prog, 80, 24) != '!', c.presented_again);
    }
}

// Enter leads to the utilities help, which then waits with nothing left to read. The run must end
// through ProgramExit with code 1 instead of looping or returning to the editor.
TEST_F(HelpScreensTest, EndOfInputInHelpEndsTheRunLikeTheTimeout) {
    type({KEY_ENTER});
    try {
        show_help(*prog, '?');
        FAIL() << "show_help returned without a key to leave";
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(prog->keys.script.empty());
}

TEST_F(HelpScreensTest, UtilitiesMenuBoxCellByCell) {
    show_utilities_menu(*prog);
    expect_box(prog->screen.work_image, 25, 7, 55, 15, UTILITIES_MENU_ROWS,
               std::size(UTILITIES_MENU_ROWS));
    // The box comparison covers only the work image. Finding the title on the live screen shows
    // that the menu was also presented.
    EXPECT_EQ(screen_text_at(*prog, 36, 7, 9), "Utilities");
    EXPECT_EQ(screen_text_at(*prog, 1, STATUS_ROW, 80), std::string(80, ' '));
}

TEST_F(HelpScreensTest, GlobalMenuBoxCellByCell) {
    show_global_menu(*prog);
    expect_box(prog->screen.work_image, 25, 7, 55, 15, GLOBAL_MENU_ROWS,
               std::size(GLOBAL_MENU_ROWS));
    EXPECT_EQ(screen_text_at(*prog, 37, 7, 6), "Global");
}

// Runs through all five sections, because the current one decides where the shaded blocks go.
TEST_F(HelpScreensTest, DimmedScreenDimsEveryLabelAndDrawsNoBox) {
    for (int section = 1; section <= 5; section++) {
        SCOPED_TRACE("section " + std::to_string(section));
        prog->editor.current_section = section;
        show_dimmed_screen(*prog);
        const ScreenImage &image = prog->screen.work_image;

        // The same characters as the record screen, except the current section's blocks.
        ScreenImage lit = screen_template;
        // The dimmed image is moved aside while the undimmed record screen is drawn in its place,
        // and the second swap restores it. The reference image names the program's work image, so
        // it shows the dimmed screen again only after that second swap.
        std::swap(lit, prog->screen.work_image);
        fill_editor_record_screen(*prog);
        std::swap(lit, prog->screen.work_image);
        // Column and row of each section's number, indexed by section; entry 0 is filler because
        // sections count from 1. Section 5 has the same cell as section 2, since it is displayed
        // over it.
        const int cells[6][2] = {{0, 0}, {1, 3}, {1, 12}, {1, 19}, {42, 19}, {1, 12}};
        int number_column = cells[section][0], number_row = cells[section][1];
        for (int row = 1; row <= IMAGE_ROWS; row++)
            for (int column = 1; column <= IMAGE_COLUMNS; column++) {
                // The blocks stand directly above and below the number. For section 4 at 42,19
                // they are in rows 18 and 20 of column 42.
                bool block =
                    column == number_column && (row == number_row - 1 || row == number_row + 1);
                EXPECT_EQ(image_char(image, column, row),
                          block ? 0xB1 : image_char(lit, column, row))
                    << "column " << column << " row " << row;
                if (block) {
                    EXPECT_EQ(image_attr(image, column, row), 0x03);
                }
                // A closing bracket right after a nonblank character is taken as the end of a
                // label's key: the bracket must be dim and the character before it 0x03. The
                // column check avoids reading to the left of the screen.
                if (image_char(image, column, row) == ')' && column > 1 &&
                    image_char(image, column - 1, row) != ' ') {
                    EXPECT_EQ(image_attr(image, column, row), 0x08)
                        << "column " << column << " row " << row;
                    EXPECT_EQ(image_attr(image, column - 1, row), 0x03)
                        << "column " << column << " row " << row;
                }
            }
        // The current section's number is dimmed like the others, so only its blocks set it apart.
        for (auto [column, row] : {std::pair{75, 1}, {1, 3}, {1, 12}, {1, 19}, {42, 19}})
            EXPECT_EQ(image_attr(image, column, row), 0x08);
        // The live screen must show the same characters as the image. The status row and anything
        // below it are left out.
        for (int row = 1; row < STATUS_ROW; row++)
            EXPECT_EQ(screen_text_at(*prog, 1, row, 80), image_cells(image, 1, row, 80));
    }
}

} // namespace
