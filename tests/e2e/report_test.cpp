// The user report driven from the keyboard in a real terminal: files and printer output
// compared byte for byte with the report built here from its formats and its page rules, and
// the dialog's refusals, the overwrite question, an abort and a failed write.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "platform/clock.h"
#include "support/records.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int STATUS = 25;
constexpr char FF = '\x0C';

// What one report run was asked for, as the expected text needs it.
struct Expect {
    bool printer = false;
    int page_length = 0; // 0, 56 or 76
    bool blank = false;
    int width = 80;
    unsigned groups = 1;
    bool tagged_only = false;
    unsigned first = 1, last = 0; // 0: the last record
    bool passwords = false;
    uint8_t exclude = 0xE0;
    bool last_name_first = false;
};

// The report date as the program writes it.
std::string report_date() {
    clock_set_time_zone(EDITOR_BOARD_TZ);
    struct tm local = clock_local_time(clock_now());
    char text[40];
    clock_format(text, sizeof text, "%B %d, %Y", &local);
    return text;
}

template <typename... Args>
std::string printed(const char *format, Args... args) {
    char line[600];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// "SMITH, JOHN" of "JOHN SMITH" (the test's names have two words).
std::string last_first(const char *name) {
    std::string n = name;
    size_t blank = n.rfind(' ');
    return n.substr(blank + 1) + ", " + n.substr(0, blank);
}

// The page header: date, page number (printer, or a file with pages), title and headings.
std::string header(const Expect &e, int page) {
    bool wide = e.width == 132;
    std::string centre(wide ? 46 : 22, ' ');
    std::string h = "\r\n" + report_date();
    if (e.printer || e.page_length > 0)
        h += printed(wide ? "                                         Page - %d\r\n\r\n"
                          : "                 Page - %d\r\n\r\n",
                     page);
    else
        h += "\r\n\r\n";
    h += centre + "Quillmarsh User Report for Opus\r\n";
    h += centre +
         "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF "
         "\xDF\xDF\xDF \xDF\xDF\xDF\xDF\r\n\r\n";
    const char *password = e.passwords ? "Password" : "";
    if (wide) {
        h += "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State          "
             "     \xB3 Street Address            \xB3 Alias\r\n";
        if (e.groups & 2)
            h +=
                printed("     \xC4 Answer to SysOp Question                     \xC4 SysOp Comment "
                        "                                \xC4 Birthdate \xC4 %-15.15s\r\n",
                        password);
        if (e.groups & 4)
            h += "     \xFE Privilege \xFE Keys                             \xFE Dnld:Upld \xFE "
                 "Days "
                 "\xFE FirstCall   \xFE Language\r\n";
        std::string rule(130, '\xC4');
        rule[5] = rule[34] = rule[52] = rule[80] = rule[108] = '\xC2';
        return h + rule + "\r\n";
    }
    h += "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State\r\n";
    if (e.groups & 2) h += "     \xC4 Street Address             \xC4 Answer to SysOp Question\r\n";
    if (e.groups & 4)
        h += "     \xCD SysOp Comment                                \xCD Birthdate \xCD Privilege "
             "\xCD L\r\n";
    if (e.groups & 8)
        h += printed(
            "     \xFE Keys                             \xFE Dnld:Upld \xFE Days \xFE %s\r\n",
            password);
    std::string rule(79, '\xC4');
    rule[5] = rule[34] = rule[52] = '\xC2';
    return h + rule + "\r\n";
}

// The lines of record n. The test's records have no birthday, equal transfer totals of 0
// (0:0) and a last call in the future (0 days).
std::string record_lines(const Expect &e, unsigned n, const UserRecord &r) {
    std::string name = e.last_name_first ? last_first(r.name) : r.name;
    const char *password = e.passwords && r.privilege < e.exclude ? r.password : "";
    std::string keys = key_letters(r.keys);
    std::string out;
    if (e.width == 132) {
        out +=
            printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 %-20.20s\r\n",
                    n, name.c_str(), r.phone, r.city, r.address, r.alias);
        if (e.groups & 2)
            out += printed("     \xC4 %-44.44s \xC4 %-45.45s \xC4 %-9.9s \xC4 %-15.15s\r\n",
                           r.answer, r.comment, "         ", password);
        if (e.groups & 4)
            out += printed("     \xFE %-9.9s \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-11.11s "
                           "\xFE %-10.10s\r\n",
                           privilege_name(r.privilege), keys.c_str(), 0u, 0u, 0u,
                           date_text(r.first_call).c_str(), language_name(r.language));
        return out;
    }
    out += printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n", n, name.c_str(), r.phone,
                   r.city);
    if (e.groups & 2) out += printed("     \xC4 %-26.26s \xC4 %-43.43s\r\n", r.address, r.answer);
    if (e.groups & 4)
        out += printed("     \xCD %-44.44s \xCD %-9.9s \xCD %-9.9s \xCD %1.1s\r\n", r.comment,
                       "         ", privilege_name(r.privilege), language_name(r.language));
    if (e.groups & 8)
        out += printed("     \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-15.15s\r\n", keys.c_str(),
                       0u, 0u, 0u, password);
    return out;
}

// The whole report as its page rules make it: the line counter counts (with pages) the
// header's lines, each record's group lines and blank line; a page is full once the counter
// passes the page length; full pages end with a form feed line; the end adds its bytes.
std::string expected_report(const Expect &e, const std::vector<UserRecord> &records,
                            const std::vector<bool> &tagged) {
    unsigned last = e.last ? e.last : static_cast<unsigned>(records.size());
    int groups = __builtin_popcount(e.groups);
    bool counting = e.page_length > 20;
    auto next = [&](unsigned n) {
        while (e.tagged_only && n <= last && !tagged[n - 1])
            n++;
        return n;
    };
    std::string out;
    int page = 0;
    unsigned at = e.first;
    while (next(at) <= last) {
        int line = 0;
        out += header(e, ++page);
        if (counting) line += 8 + groups;
        while (line <= e.page_length && next(at) <= last) {
            at = next(at);
            out += record_lines(e, at, records[at - 1]);
            if (counting) line += groups;
            if (e.blank && line <= e.page_length) {
                out += "\r\n";
                if (counting) line++;
            }
            at++;
        }
        if (next(at) > last) break;
        if (line >= e.page_length) out += std::string(1, FF) + "\r\n";
    }
    if (e.printer) return out + FF;
    return out + "\r\n" + (e.page_length > 0 ? std::string(1, FF) : "");
}

// Thirty users: every fifth has no user ID (Verify tags it), privileges below and above
// Normal, passwords, keys.
std::vector<UserRecord> users() {
    const char *first[] = {"ANN", "BOB", "CY", "DI", "ED", "FAY"};
    const char *last[] = {"SMITH", "JONES", "BROWN", "LEE", "KING"};
    const uint8_t privs[] = {0x40, 0x50, 0x60, 0xD0, 0x20};
    std::vector<UserRecord> v;
    for (unsigned i = 0; i < 30; i++) {
        std::string name = std::string(first[i % 6]) + " " + last[i % 5] + std::to_string(i + 1);
        UserRecord r = make_record(name, i % 5 == 4 ? 0 : 700 + i);
        set_field_text(r.phone, "555-" + std::to_string(1000 + i));
        set_field_text(r.city, "City " + std::to_string(i % 7));
        set_field_text(r.address, std::to_string(i + 10) + " Main Street");
        set_field_text(r.alias, "Alias" + std::to_string(i));
        set_field_text(r.answer, "Answer " + std::to_string(i));
        set_field_text(r.comment, "Comment of user " + std::to_string(i + 1));
        set_field_text(r.password, "pw" + std::to_string(i));
        r.privilege = privs[i % 5];
        r.keys = 0x5u << (i % 20);
        r.last_call = 2147000000; // in the future: 0 days since
        v.push_back(r);
    }
    return v;
}

class Report : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;
    std::vector<UserRecord> records = users();
    std::string printer_out;

    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        write_user_file(board.path() + "USER.DAT", records);
        printer_out = board.path() + "PRINTED.OUT";
    }

    // Starts daro with LPT1 printing into printer_out through the shell, after printer_lead
    // (a command that runs first); with real pauses a message stays up long enough to be seen.
    void start(const std::string &printer_lead = "", bool real_pauses = false) {
        SessionOptions options = daro_session_options(board);
        if (real_pauses) options.env.push_back("DARO_PAUSE_SCALE=1");
        options.env.push_back("DARO_LPT1=" + printer_lead + "cat > '" + printer_out + "'");
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "ANN SMITH1"));
    }

    // Answers each prompt with its keys in turn.
    void dialog(const std::vector<std::pair<std::string, std::string>> &steps) {
        for (const auto &[prompt, keys] : steps) {
            ASSERT_TRUE(session->wait_for_text(prompt)) << prompt << "\n" << session->dump();
            ASSERT_TRUE(session->type_when_waiting(keys)) << prompt;
        }
    }

    testing::AssertionResult holds(const std::string &path, const std::string &want) {
        return session->wait_for_file(path, want);
    }
};

using Steps = std::vector<std::pair<std::string, std::string>>;

const char TARGET[] = "Send Report to Where? [Printer/File/Screen]: ";
const char NAME[] = "Enter Name of File: ";
const char FORMAT[] = "Format File for Printing? [Y,n] ";
const char LPI[] = "Lines Per Inch (Verticle) [6/8]: [6] ";
const char BLANK[] = "Place Blank Line Between Each Record? [Y,n] ";
const char WIDTH[] = "Report Width? [Normal(80)/Wide(132)] [N] ";
const char GROUPS_80[] = "Include Which Detail Groups? [1,2,3,4] [1] ";
const char GROUPS_132[] = "Include Which Detail Groups? [1,2,3] [1] ";
const char TAGGED[] = "Output ONLY Tagged Records? [y,N] ";
const char RANGE[] = "Include ONLY a Specific Range of Records? [y,N] ";
const char INCLUDE_PW[] = "Include Users' Password in Report? [y,N] ";
const char EXCLUDE_PW[] = "Exclude Passwords for What Privilege Level and Higher? ";
const char NAMES[] = "Display Users' Last Name [F]irst or [L]ast? [L] ";

TEST_F(Report, OutputsAsTheirFormatsAndPageRulesMakeThem) {
    struct Case {
        const char *what;
        bool verify_first; // tag the records without a user ID first
        Steps steps;
        Expect expect;
        const char *file; // "" for the printer
    } cases[] = {
        {"file, 6 lines per inch: pages of 56 lines with form feeds; groups 3 and 4; passwords "
         "excluded from Normal up; last name first",
         false,
         {{TARGET, "F"},
          {NAME, "pages.txt\r"},
          {FORMAT, "y"},
          {LPI, "6"},
          {BLANK, "\r"},
          {WIDTH, "n"},
          {GROUPS_80, "43\r"},
          {RANGE, "n"},
          {INCLUDE_PW, "y"},
          {EXCLUDE_PW, "?"},
          {"Exclude: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/SPACE=None] ", "n"},
          {NAMES, "f"}},
         {.page_length = 56,
          .blank = true,
          .groups = 0xD,
          .passwords = true,
          .exclude = 0x50,
          .last_name_first = true},
         "PAGES.TXT"},
        {"file, 8 lines per inch, no blank lines, 132 columns, groups 2 and 3, passwords asked "
         "and declined",
         false,
         {{TARGET, "F"},
          {NAME, "wide.txt\r"},
          {FORMAT, "\r"},
          {LPI, "8"},
          {BLANK, "n"},
          {WIDTH, "w"},
          {GROUPS_132, "32\r"},
          {RANGE, "\r"},
          {INCLUDE_PW, "n"},
          {NAMES, "\r"}},
         {.page_length = 76, .width = 132, .groups = 0x7},
         "WIDE.TXT"},
        {"file without pages, a range, group 4 with every password",
         false,
         {{TARGET, "F"},
          {NAME, "range.txt\r"},
          {FORMAT, "n"},
          {BLANK, "y"},
          {WIDTH, "\r"},
          {GROUPS_80, "4\r"},
          {RANGE, "y"},
          {"Starting Record [1]: ", "3\r"},
          {"Ending Record [30]: ", "7\r"},
          {INCLUDE_PW, "y"},
          {EXCLUDE_PW, " "},
          {NAMES, "l"}},
         {.blank = true, .groups = 0x9, .first = 3, .last = 7, .passwords = true},
         "RANGE.TXT"},
        {"the printer, tagged records only, 6 lines per inch",
         true,
         {{TARGET, "P"},
          {"Output to with printer port? [LPT1/LPT2/LPT3] [1]: ", "\r"},
          {LPI, "\r"},
          {BLANK, "n"},
          {WIDTH, "\r"},
          {GROUPS_80, "\r"},
          {TAGGED, "y"},
          {NAMES, "\r"}},
         {.printer = true, .page_length = 56, .tagged_only = true},
         ""},
    };
    start();
    std::vector<bool> tagged(records.size());
    for (unsigned i = 0; i < records.size(); i++)
        tagged[i] = records[i].user_id == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.verify_first) {
            session->type("*V");
            dialog({{"Check for valid Names, Id's, Phone #'s, or All? [n/i/p/A]: ", "i"}});
            ASSERT_TRUE(session->wait_for_text_at(11, 4, "ED KING5")) << "the first marked";
        }
        session->type("*R");
        dialog(c.steps);
        std::string path = *c.file ? board.path() + c.file : printer_out;
        EXPECT_TRUE(holds(path, expected_report(c.expect, records, tagged)));
        // Back on the record shown before: record 1, or the first one Verify marked.
        const char *shown = c.verify_first ? "ED KING5" : "ANN SMITH1";
        ASSERT_TRUE(session->wait_for_text_at(11, 4, shown)) << session->dump();
    }
}

TEST_F(Report, FileNamesRefusedAndTheOverwriteQuestion) {
    write_file(board.path() + "OLD.TXT", "old contents");
    start("", true);
    session->type("*R");
    dialog({{TARGET, "F"}, {NAME, "/no/such/folder/r.txt\r"}});
    ASSERT_TRUE(session->wait_for_text(" Can't Create [/NO/SUCH/FOLDER/R.TXT]! "));
    dialog({{NAME, "lpt2\r"}});
    ASSERT_TRUE(session->wait_for_text("Please Use 'Printer' Option Instead. "));
    dialog({{NAME, "old.txt\r"}, {"OLD.TXT Already Exist!  Overwrite? [y,N] ", "n"}});
    EXPECT_EQ(read_file(board.path() + "OLD.TXT"), "old contents");
    dialog({{NAME, "old.txt\r"},
            {"OLD.TXT Already Exist!  Overwrite? [y,N] ", "y"},
            {FORMAT, "n"},
            {BLANK, "n"},
            {WIDTH, "\r"},
            {GROUPS_80, "\r"},
            {RANGE, "\r"},
            {NAMES, "\r"}});
    Expect e;
    EXPECT_TRUE(holds(board.path() + "OLD.TXT", expected_report(e, records, {})));
    // Esc at the overwrite question ends the report with the file as it was.
    session->type("*R");
    dialog({{TARGET, "F"}, {NAME, "old.txt\r"}, {"Overwrite? [y,N] ", "\x1b"}});
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "ANN SMITH1"));
    EXPECT_EQ(read_file(board.path() + "OLD.TXT"), expected_report(e, records, {}));
}

// A failed write ends the report through code 10, which only warns: the editor goes on.
TEST_F(Report, AWriteFailureIsReported) {
    start();
    session->type("*R");
    dialog({{TARGET, "F"},
            {NAME, "/dev/full\r"},
            {"/DEV/FULL Already Exist!  Overwrite? [y,N] ", "y"},
            {FORMAT, "n"},
            {BLANK, "n"},
            {WIDTH, "\r"},
            {GROUPS_80, "\r"},
            {RANGE, "\r"},
            {NAMES, "\r"}});
    // The warning's pause is scaled to nothing in tests: look for it in what was sent.
    ASSERT_TRUE(session->wait_until(
        [&] { return session->output().find("Error: Printing Report") != std::string::npos; },
        "the warning sent to the terminal"));
    EXPECT_FALSE(session->contains(" Done. "));
    EXPECT_TRUE(session->wait_for_text_at(11, 4, "FAY KING30"))
        << "the editor goes on at the record reached";
}

// Esc during the listing asks whether to abort; Y stops it, and the printer gets a form feed
// after what it was sent. The printer starts reading only after a second, so the listing of
// these records is still running when the Esc typed right after the last answer arrives.
TEST_F(Report, AbortWhilePrinting) {
    std::vector<UserRecord> many;
    for (unsigned i = 0; i < 3000; i++)
        many.push_back(records[i % records.size()]);
    write_user_file(board.path() + "USER.DAT", many);
    start("sleep 1; ");
    session->type("*R");
    dialog({{TARGET, "P"},
            {"Output to with printer port? [LPT1/LPT2/LPT3] [1]: ", "1"},
            {LPI, "6"},
            {BLANK, "y"},
            {WIDTH, "w"},
            {GROUPS_132, "23\r"},
            {RANGE, "\r"},
            {INCLUDE_PW, "\r"},
            {NAMES, "\r\x1b"}});
    ASSERT_TRUE(session->wait_for_text("--> Abort? [y,N] ")) << session->dump();
    session->type("y");
    ASSERT_TRUE(session->wait_until(
        [&] {
            std::string out = read_file(printer_out);
            return !out.empty() && out.back() == FF;
        },
        "the printer's output, ended by a form feed"));
    Expect e{.printer = true, .page_length = 56, .blank = true, .width = 132, .groups = 7};
    std::string complete = expected_report(e, many, {});
    std::string out = read_file(printer_out);
    ASSERT_LT(out.size(), complete.size());
    EXPECT_EQ(out.substr(0, out.size() - 1), complete.substr(0, out.size() - 1))
        << "what was printed is the report up to where it stopped";
    EXPECT_FALSE(session->contains(" Done. "));
}

} // namespace
