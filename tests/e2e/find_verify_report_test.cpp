// Find, Verify and the report driven from the keyboard in a real terminal: what the record
// screen shows afterwards, the messages, and the report file byte for byte.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "platform/clock.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Drives the searches, the record check and the report from the utilities menu, then checks the
// record screen, the messages and the report file. SetUp replaces the board's users with five
// records whose names, phones, cities and keys give known hits, so the expected results depend on
// those values and on their order. A dialogue is a chain of answer() calls, which must follow the
// order in which the program asks. Expected report files are built here from the same records and
// compared as a whole.
constexpr int STATUS = 25;

class FindVerifyReport : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;
    // Holds what was written to the file, as the source of expected values. The index is one less
    // than the record number: records[0] is record 1.
    std::vector<UserRecord> records;

    // Five users of our own: record 2 and 4 share a phone number, record 5 has no user ID.
    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        const char *names[] = {"Ann Smith", "Bob Jones", "Cy Smithers", "Di Brown", "Ed Smith"};
        const char *phones[] = {"111-1111", "222-2222", "333-3333", "222-2222", "555-5555"};
        const char *cities[] = {"Erie, PA", "Dayton, OH", "Erie, PA", "Reno, NV", "Erie, PA"};
        // One bit per key letter. The exact search for "BC" must hit only 0x6 (record 4); 0x3, 0x2
        // and 0x4 each share a letter with it but are not the same set.
        uint32_t keys[] = {0x1, 0x3, 0x2, 0x6, 0x4};
        for (int i = 0; i < 5; i++) {
            UserRecord r = make_record(names[i], i == 4 ? 0 : 500 + i);
            set_field_text(r.phone, phones[i]);
            set_field_text(r.city, cities[i]);
            // A different password in each record shows whose password a report line carries.
            set_field_text(r.password, "secret" + std::to_string(i));
            r.keys = keys[i];
            records.push_back(r);
        }
        // Takes the place of the user file the board came with. It has to be written before daro
        // is started.
        write_user_file(board.path() + "USER.DAT", records);
    }

    // Starts daro on the board; with real pauses a message stays on the status line for its
    // pause, long enough to be seen.
    void start(bool real_pauses = true) {
        // With start(false) the options keep their own pause setting, which suits a test that
        // waits for no passing message.
        SessionOptions options = daro_session_options(board);
        if (real_pauses) options.env.push_back("DARO_PAUSE_SCALE=1");
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Smith"));
    }

    // Types keys once the status line shows prompt and the program waits for them.
    void answer(const std::string &prompt, const std::string &keys) {
        // Seeing the prompt is not enough, since the line editor throws away keys typed ahead; the
        // keys go out only once the program waits for input. Line questions need a closing \r in
        // keys, one-letter questions do not.
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, prompt));
        ASSERT_TRUE(session->type_when_waiting(keys)) << prompt;
    }

    // Returns the result instead of asserting, so the caller's EXPECT reports the reason under its
    // own line.
    testing::AssertionResult report_is(const std::string &path, const std::string &want) {
        return session->wait_for_file(path, want);
    }

    // Compares only as many columns as name has, so "User 1" would match "User 10" as well.
    // Trailing blanks in name make the match stricter.
    void shows_record(const char *name) { ASSERT_TRUE(session->wait_for_text_at(11, 4, name)); }
};

TEST_F(FindVerifyReport, FindNameThenContinueThenNotFound) {
    start();
    session->type("*F");
    // The search starts after the current record: Ann Smith on record 1 also contains "smi", yet
    // the first hit is Cy Smithers on record 3.
    answer("Find [Alias/City/Key/Name/cOmnt/Pwd/#phone/addresS/Tagged/priV/ansWer]: ", "N");
    answer("Real Name: ", "smi\r");
    answer("Automatically Tag Matching Records? [y,N]: ", "n");
    shows_record("Cy Smithers");
    // "0" repeats the last search from the record on screen, here from 3 to 5.
    session->type("0");
    shows_record("Ed Smith   ");
    session->type("0");
    // The search does not wrap round to Ann Smith. The message shows the search text in capitals,
    // and the screen stays on the last hit.
    ASSERT_TRUE(session->wait_for_text("Search Field NOT Found! [SMI] "));
    shows_record("Ed Smith   ");
}

TEST_F(FindVerifyReport, FindCityTagsEveryMatchAndKeysFindExactSets) {
    start();
    session->type("*F");
    answer("Find [", "C");
    answer("City: ", "erie\r");
    answer("Automatically Tag Matching Records? [y,N]: ", "y");
    answer("Stop Search at Each Matching Record? [y,N] ", "\r");
    // Three users live in Erie, on records 1, 3 and 5, but the search begins after record 1, so it
    // counts 2.
    ASSERT_TRUE(session->wait_for_text("Found 2 Matches."));
    shows_record("Cy Smithers"); // the first tagged record of the database
    EXPECT_TRUE(session->wait_for_text_at(27, 1, "T"));
    session->type("*F");
    answer("Find [", "K");
    answer("Keys To Search For: ", "BC\r");
    answer("Find [E]xact Match or [A]ny Occurance of Keys? [e/A] ", "e");
    answer("Automatically Tag Matching Records? [y,N]: ", "n");
    shows_record("Di Brown");
    session->type("*F");
    // Asked from record 4. Ed Smith on record 5 is tagged and would be the next one forward, so
    // landing on record 3 shows that this search begins at the top.
    answer("Find [", "T");
    shows_record("Cy Smithers");
    session->type("*F");
    answer("Find [", "V");
    answer("Access Privilege (first letter of): ", "H");
    answer("Automatically Tag Matching Records? [y,N]: ", "n");
    ASSERT_TRUE(session->wait_for_text("Search Field NOT Found! "));
    // Neither the tagging nor the searches may have altered the stored record.
    EXPECT_EQ(record_difference(records[0], board_record(board, 1)), "");
    // Unlike the failed "0" in the test above, this failed new search ends on record 1.
    shows_record("Ann Smith");
}

TEST_F(FindVerifyReport, VerifyMarksWhatTheRecordScreenShows) {
    start();
    session->type("*V");
    answer("Check for valid Names, Id's, Phone #'s, or All? [n/i/p/A]: ", "\r");
    // Records 2 and 4 share 222-2222 and record 5 has no user ID, which makes 3.
    ASSERT_TRUE(session->wait_for_text("3 Suspicious Records."));
    shows_record("Bob Jones"); // the first marked record
    EXPECT_TRUE(session->wait_for_text_at(27, 1, "T"));
    // The marks enclose the phone number: its 8 characters start at column 63, so ">" stands at 62
    // and "<" at 71.
    EXPECT_EQ(session->text_at(62, 4, 1), ">");
    EXPECT_EQ(session->text_at(63 + 8, 4, 1), "<");
    EXPECT_EQ(session->cell(62, 4).pc_attr(), 0xCE);
    session->press(Key::End);
    shows_record("Ed Smith");
    // Only the user ID is at fault here, so the marks stand round that field, at columns 49 and
    // 60, and not round the phone number.
    EXPECT_EQ(session->text_at(49, 1, 1), ">") << "no user ID";
    EXPECT_EQ(session->text_at(60, 1, 1), "<");
}

// The report date line as the program writes it.
std::string report_date() {
    // The test process must use the board's time zone, or its date could differ from the one daro
    // prints.
    clock_set_time_zone(EDITOR_BOARD_TZ);
    struct tm local = clock_local_time(clock_now());
    char text[40];
    clock_format(text, sizeof text, "%B %d, %Y", &local);
    return text;
}

// The page header of a report without page numbers and with group 1 at 80 columns.
std::string header_80_group_1() {
    std::string centre(22, ' ');
    std::string h = "\r\n" + report_date() + "\r\n\r\n";
    h += centre + "Quillmarsh User Report for Opus\r\n";
    // The underline follows the words of the title, in runs of 10, 4, 6, 3 and 4. The file holds
    // single-byte line characters; on the screen the same \xB3 arrives as the UTF-8 bytes E2 94
    // 82.
    h += centre +
         "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF "
         "\xDF\xDF\xDF \xDF\xDF\xDF\xDF\r\n\r\n";
    h += "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State\r\n";
    // As long as a record line: 5 + 26 + 15 + 25 for the columns and 8 for the separators and
    // blanks make 79.
    std::string rule(79, '\xC4');
    // The joints stand below the bars of the heading. The first bar follows the 5 columns of the
    // number; the next comes after a blank, 26 columns and a blank, 5 + 1 + 28 = 34; the last is
    // at 34 + 1 + 17 = 52.
    rule[5] = rule[34] = rule[52] = '\xC2';
    return h + rule + "\r\n";
}

TEST_F(FindVerifyReport, ReportFileAt80ColumnsWithLastNameFirst) {
    start();
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "F");
    // The refused names are typed first. After each message the program asks for the name again,
    // so the same prompt is answered three times.
    answer("Enter Name of File: ", "user.dat\r");
    ASSERT_TRUE(session->wait_for_text("Filename Matches Database Name!  Not Allowed! "));
    answer("Enter Name of File: ", "con\r");
    ASSERT_TRUE(session->wait_for_text("Please Use 'Screen' Option Instead. "));
    answer("Enter Name of File: ", "report.txt\r");
    // Without printer formatting there is no question about lines per inch, no page number and no
    // form feed at the end.
    answer("Format File for Printing? [Y,n] ", "n");
    answer("Place Blank Line Between Each Record? [Y,n] ", "n");
    answer("Report Width? [Normal(80)/Wide(132)] [N] ", "\r");
    answer("Include Which Detail Groups? [1,2,3,4] [1] ", "\r");
    answer("Include ONLY a Specific Range of Records? [y,N] ", "\r");
    // Turns "Ann Smith" into "Smith, Ann" in the name column, as listed below.
    answer("Display Users' Last Name [F]irst or [L]ast? [L] ", "f");
    std::string want = header_80_group_1();
    const char *listed[] = {"Smith, Ann", "Jones, Bob", "Smithers, Cy", "Brown, Di", "Smith, Ed"};
    for (unsigned i = 0; i < 5; i++) {
        // The precision cuts a long value and the width pads a short one, so the bars stay in
        // line.
        char line[200];
        std::snprintf(line, sizeof line, "%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n", i + 1,
                      listed[i], records[i].phone, records[i].city);
        want += line;
    }
    want += "\r\n";
    // Typed as report.txt, but the file is created under its name in capitals.
    EXPECT_TRUE(report_is(board.path() + "REPORT.TXT", want));
}

// The database under a Linux path or under a second name (a link) is still the database: the
// report never offers to overwrite it.
TEST_F(FindVerifyReport, ReportFileRefusesTheDatabaseByPathAndByLink) {
    std::string db = board.path() + "USER.DAT";
    std::filesystem::create_symlink(db, board.path() + "LINK.TXT");
    std::string before = read_file(db);
    start();
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "F");
    // Neither name equals USER.DAT as text: the first is a full path ending in lower case, the
    // second is the link, also typed in lower case.
    for (std::string name : {board.path() + "user.dat", std::string("link.txt")}) {
        answer("Enter Name of File: ", name + "\r");
        ASSERT_TRUE(session->wait_for_text("Filename Matches Database Name!  Not Allowed! "))
            << name << "\n"
            << session->dump();
    }
    // Esc gives up the report at the name question. The database is compared byte for byte after
    // that.
    answer("Enter Name of File: ", "\x1b");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Smith"));
    EXPECT_EQ(read_file(db), before);
}

TEST_F(FindVerifyReport, ReportWithPasswordsIsReadableByItsOwnerAlone) {
    start();
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "F");
    answer("Enter Name of File: ", "pw.txt\r");
    answer("Format File for Printing? [Y,n] ", "y");
    // Asked only because the report is formatted for printing.
    answer("Lines Per Inch (Verticle) [6/8]: [6] ", "6");
    answer("Place Blank Line Between Each Record? [Y,n] ", "y");
    answer("Report Width? [Normal(80)/Wide(132)] [N] ", "w");
    // Group 2 adds a second line to each record; the first line with name, phone and city is
    // printed as well.
    answer("Include Which Detail Groups? [1,2,3] [1] ", "2\r");
    answer("Include ONLY a Specific Range of Records? [y,N] ", "y");
    answer("Starting Record [1]: ", "2\r");
    // This question is looked for anywhere on the screen, as it need not start at column 1, where
    // answer() expects its prompt.
    ASSERT_TRUE(session->wait_for_text("Ending Record [5]: "));
    session->type("3\r");
    answer("Include Users' Password in Report? [y,N] ", "y");
    // A space excludes no privilege level, so both listed records show their password.
    answer("Exclude Passwords for What Privilege Level and Higher? [?=list/SPACE=None] ", " ");
    answer("Display Users' Last Name [F]irst or [L]ast? [L] ", "\r");
    std::string path = board.path() + "PW.TXT";
    // The file must exist before its mode can be read. Its full text is compared at the end, with
    // a wait of its own.
    ASSERT_TRUE(session->wait_until([&] { return !read_file(path).empty(); }, "the report"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string centre(46, ' ');
    std::string want =
        "\r\n" + report_date() + "                                         Page - 1\r\n\r\n";
    want += centre + "Quillmarsh User Report for Opus\r\n";
    want += centre +
            "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF "
            "\xDF\xDF\xDF \xDF\xDF\xDF\xDF\r\n\r\n";
    want +=
        "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State               "
        "\xB3 Street Address            \xB3 Alias\r\n";
    char heading[200];
    std::snprintf(heading, sizeof heading,
                  "     \xC4 Answer to SysOp Question                     \xC4 SysOp Comment       "
                  "                          \xC4 Birthdate \xC4 %-15.15s\r\n",
                  "Password");
    want += heading;
    // The wide line goes on from the 79 columns of the narrow one: a separator and 25 columns,
    // then a separator and 20, which is 79 + 3 + 25 + 3 + 20 = 130. The new bars stand at 80 and
    // 108.
    std::string rule(130, '\xC4');
    rule[5] = rule[34] = rule[52] = rule[80] = rule[108] = '\xC2';
    want += rule + "\r\n";
    // n is the printed record number, so the data comes from records[n - 1]; the range is the 2 to
    // 3 typed above.
    for (unsigned n = 2; n <= 3; n++) {
        const UserRecord &r = records[n - 1];
        char line[300];
        std::snprintf(
            line, sizeof line,
            "%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 %-20.20s\r\n", n,
            r.name, r.phone, r.city, r.address, r.alias);
        want += line;
        // The birthdate column is expected blank for these records but keeps its nine columns.
        std::snprintf(line, sizeof line,
                      "     \xC4 %-44.44s \xC4 %-45.45s \xC4 %-9.9s \xC4 %-15.15s\r\n", r.answer,
                      r.comment, "         ", r.password);
        want += line;
        want += "\r\n";
    }
    // A formatted report closes its page with a form feed.
    want += "\r\n\x0C";
    EXPECT_TRUE(report_is(path, want));
}

TEST_F(FindVerifyReport, ReportOnTheScreenStopsAtMore) {
    std::vector<UserRecord> many;
    for (int i = 1; i <= 40; i++)
        many.push_back(make_record("User " + std::to_string(i), 1000 + i));
    write_user_file(board.path() + "USER.DAT", many);
    // start() cannot be used, because it waits for Ann Smith, who is not in this file.
    session = start_daro(board);
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "User 1"));
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "S");
    answer("Include Which Detail Groups? [1,2,3,4] [1] ", "\r");
    answer("Include ONLY a Specific Range of Records? [y,N] ", "\r");
    answer("Display Users' Last Name [F]irst or [L]ast? [L] ", "\r");
    ASSERT_TRUE(session->wait_for_text("--> More? [Y,n] "));
    EXPECT_TRUE(session->contains("Quillmarsh User Report for Opus"));
    // The first page holds 24 lines above the question on row 25: 8 of header and rule, then 16
    // records.
    EXPECT_TRUE(session->contains("16   \xE2\x94\x82 User 16")) << session->dump();
    EXPECT_FALSE(session->contains("User 17 "));
    session->type("y");
    ASSERT_TRUE(session->wait_for_text("40   \xE2\x94\x82 User 40"));
    ASSERT_TRUE(session->wait_for_text("Press Any Key..."));
    session->type("x");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "User 1"));
}

// Names and cities are the users' own text: on the screen an ESC or a LF in them shows as its
// glyph and neither clears the report nor moves it.
TEST_F(FindVerifyReport, ReportOnTheScreenShowsControlCodesOfRecordsAsGlyphs) {
    // Sent raw, these sequences would clear the screen and move the cursor to its top left corner.
    set_field_text(records[1].name, "\x1b[2J\x1b[HBob");
    set_field_text(records[1].city, "Dayton\nOH");
    write_user_file(board.path() + "USER.DAT", records);
    start(false);
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "S");
    answer("Include Which Detail Groups? [1,2,3,4] [1] ", "\r");
    answer("Include ONLY a Specific Range of Records? [y,N] ", "\r");
    answer("Display Users' Last Name [F]irst or [L]ast? [L] ", "\r");
    ASSERT_TRUE(session->wait_for_text("Press Any Key..."));
    // Left arrow glyphs for ESC.
    EXPECT_TRUE(session->contains("2    \xE2\x94\x82 \xE2\x86\x90[2J\xE2\x86\x90[HBob"))
        << session->dump();
    // Looks for the row of record 2 by its number and bar. If there is none the loop stops at the
    // status line and the checks below fail with a dump.
    int row = 1;
    while (row < STATUS && session->row_text(row).rfind("2    \xE2\x94\x82", 0) != 0)
        row++;
    // The LF stays inside the city column: OH follows on the same row, record 3 on the next.
    EXPECT_EQ(session->text_at(55, row, 6), "Dayton") << session->dump();
    // The city starts at column 55, so "Dayton" fills 55 to 60, the glyph of the LF follows, and
    // OH is searched for in columns 62 to 66.
    EXPECT_NE(session->text_at(62, row, 5).find("OH"), std::string::npos) << session->dump();
    EXPECT_EQ(session->row_text(row + 1).rfind("3    \xE2\x94\x82 Cy Smithers", 0), 0u)
        << session->dump();
    EXPECT_TRUE(session->contains("Quillmarsh User Report for Opus")) << session->dump();
    session->type("x");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Smith"));
}

// A window of 40 rows gives screen pages of 39 lines, More? on row 40. Made 25 rows high
// there, the window keeps the rows at the bottom: the question stays in view and answers.
TEST_F(FindVerifyReport, ReportMoreStaysInViewWhenTheWindowLosesRows) {
    std::vector<UserRecord> many;
    for (int i = 1; i <= 60; i++)
        many.push_back(make_record("User " + std::to_string(i), 1000 + i));
    write_user_file(board.path() + "USER.DAT", many);
    // Set up by hand because start() offers no other window height and waits for Ann Smith.
    SessionOptions options = daro_session_options(board);
    options.rows = 40;
    session = std::make_unique<VtermSession>(options);
    ASSERT_TRUE(session->started()) << session->start_error();
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "User 1"));
    session->type("*R");
    answer("Send Report to Where? [Printer/File/Screen]: ", "S");
    answer("Include Which Detail Groups? [1,2,3,4] [1] ", "\r");
    answer("Include ONLY a Specific Range of Records? [y,N] ", "\r");
    answer("Display Users' Last Name [F]irst or [L]ast? [L] ", "\r");
    ASSERT_TRUE(session->wait_for_text_at(1, 40, "--> More? [Y,n] "));
    // The window loses 40 - 25 = 15 rows at the top, so row 16 must become row 1, row 39 row 24,
    // and the question on row 40 row 25.
    std::string row16 = session->row_text(16);
    std::string last_record = session->row_text(39);
    // Taken before the resize, so that growth in the output can only come from what the program
    // sends afterwards.
    size_t sent = session->output().size();
    session->resize(80, 25);
    // The terminal itself keeps the bottom rows; what counts is the program's redraw after it.
    ASSERT_TRUE(session->wait_until([&] { return session->output().size() > sent; }, "a redraw"));
    ASSERT_TRUE(session->wait_for_text_at(1, 25, "--> More? [Y,n] ")) << session->dump();
    EXPECT_EQ(session->row_text(1), row16) << session->dump();
    EXPECT_EQ(session->row_text(24), last_record) << session->dump();
    // The question must still take its answer after the redraw, and the report must run on to its
    // last record.
    session->type("y");
    ASSERT_TRUE(session->wait_for_text("60   \xE2\x94\x82 User 60"));
    ASSERT_TRUE(session->wait_for_text_at(1, 25, " Done. Press Any Key..."));
    session->type("x");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "User 1"));
}

} // namespace
