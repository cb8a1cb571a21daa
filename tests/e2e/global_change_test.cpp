// The global change from the keyboard: every field with its set actions over tagged, ranged
// and privilege-limited records, each checked byte by byte in the user file afterwards.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int STATUS = 25; // the status line
constexpr unsigned RECORDS = 12;

// The privileges of records 1 to 12.
constexpr uint8_t PRIVILEGES[RECORDS] = {PRIV_SYSOP, PRIV_NORMAL, PRIV_LIMITED, PRIV_NORMAL,
                                         PRIV_TWIT,  PRIV_NORMAL, PRIV_LIMITED, PRIV_NORMAL,
                                         PRIV_SYSOP, PRIV_NORMAL, PRIV_LIMITED, PRIV_NORMAL};

// Record n of the test's user file: every field a global change can reach holds a value of
// its own, some already the value a case sets.
UserRecord global_record(unsigned n) {
    UserRecord r = make_record("Global User " + std::to_string(n), 7000 + n);
    r.privilege = PRIVILEGES[n - 1];
    r.keys = (n % 3 == 0) ? 0x7u : (n % 3 == 1) ? 0x1u << (n + 2) : 0x3u | (0x1u << 27);
    r.sections = 0x1Fu ^ (0x1u << n);
    r.language = static_cast<uint8_t>(n % 9);
    r.credit = static_cast<uint16_t>(n == 6 ? 250 : 100 * n);
    r.debit = static_cast<uint16_t>(7 * n);
    set_oec_file(r, n % 3 == 0 ? "OLDNAME" : "");
    for (int k = 0; k < 5; k++)
        r.spann[k] = static_cast<uint8_t>(n * 10 + k);
    r.download_total = 1000 * n;
    r.upload_total = 500 * n;
    r.download_today = static_cast<uint16_t>(n);
    r.time_today = static_cast<uint16_t>(10 * n);
    return r;
}

// Which records a case visits, and which of them it may change.
struct Selection {
    std::set<unsigned> tags;  // tagged records; with tagged_only every other is left
    bool tagged_only = false; // answer Y to the tagged question
    char privilege = 0;       // privilege letter of the limit; 0: none
    bool list_first = false;  // ask for the privilege list with '?' first
    std::string start;        // typed at "Starting Record": "" for Enter
    std::string end;          // typed at "Ending Record": "" for Enter
};

// A question on the status line and the keys that answer it.
struct Step {
    std::string prompt;
    std::string keys;
};

struct GlobalCase {
    const char *name;
    std::vector<Step> value_steps; // after the menu key: the new value
    Selection selection;
    std::function<void(UserRecord &)> change; // the change to a selected record
};

// True when record n is visited by selection s over the file of RECORDS records.
bool visited(const Selection &s, unsigned n) {
    if (s.tagged_only) return s.tags.count(n) > 0;
    unsigned first = s.start.empty() ? 2 : static_cast<unsigned>(std::stoul(s.start));
    unsigned last = s.end.empty() ? RECORDS : static_cast<unsigned>(std::stoul(s.end));
    return n >= first && n <= last;
}

// The record the case leaves: visited records get the read fix-up (calls 0 becomes 1), and
// those of the chosen privilege the change.
UserRecord expected_record(const GlobalCase &c, const UserRecord &before, unsigned n) {
    UserRecord r = before;
    if (!visited(c.selection, n)) return r;
    if (r.calls == 0) r.calls = 1;
    int code = c.selection.privilege ? privilege_code_of_key(c.selection.privilege) : 0;
    if (code == 0 || r.privilege == code) c.change(r);
    return r;
}

class GlobalChangeRun : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;
    std::vector<UserRecord> before;

    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        for (unsigned n = 1; n <= RECORDS; n++)
            before.push_back(global_record(n));
    }

    void write_records() { write_user_file(board.path() + "USER.DAT", before); }

    // Starts daro on the board and waits for record 1. Pauses last as long as on a real
    // board, so that the messages after a pass stay on screen until the test has seen them.
    // With file_size_limit the program cannot write past that byte of any file (a full disk).
    void start(long file_size_limit = 0) {
        write_records();
        SessionOptions options = daro_session_options(board);
        options.env.push_back("DARO_PAUSE_SCALE=1");
        options.file_size_limit = file_size_limit;
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Global User 1 "));
    }

    // Waits for prompt on the status line and types keys.
    void answer(const std::string &prompt, const std::string &keys) {
        ASSERT_TRUE(session->wait_for_text(prompt)) << "waiting for " << prompt;
        if (keys == "\x1b")
            session->press(Key::Esc);
        else
            session->type(keys);
    }

    // Tags each record of tags with '@', going to it with R.
    void tag(const std::set<unsigned> &tags) {
        for (unsigned n : tags) {
            session->type("R");
            answer("Enter Record Number To Edit [1 thru 12]: ", std::to_string(n) + "\r");
            ASSERT_TRUE(session->wait_for_text_at(11, 4, "Global User " + std::to_string(n) + " "));
            session->type("@");
        }
    }

    // Opens the global-change menu and chooses key.
    void open_menu(char key) {
        session->type("*");
        ASSERT_TRUE(session->wait_for_text_at(36, 7, "Utilities"));
        session->type("G");
        ASSERT_TRUE(session->wait_for_text_at(37, 7, "Global"));
        ASSERT_TRUE(session->wait_for_text_at(34, 15, "Select═Option"));
        session->type(std::string(1, key));
    }

    // Answers the tagged, privilege and range questions for s.
    void select(const Selection &s) {
        answer("Change ONLY Tagged Records? [y,N] ", s.tagged_only ? "y" : "n");
        answer("Change ONLY for a Specific Privilege Level? [y,N] ", s.privilege ? "y" : "n");
        if (s.privilege) {
            answer("Global Change for Which Privilege Level: [?=list/SPACE=None] ",
                   s.list_first ? "?" : std::string(1, s.privilege));
            if (s.list_first)
                answer("Select: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/"
                       "Twit/Hid] ",
                       std::string(1, s.privilege));
        }
        if (s.tagged_only) return;
        answer("Starting Record [2]: ", s.start + "\r");
        answer("  Ending Record [12]: ", s.end + "\r");
    }

    // The message after the pass for count changed records.
    static std::string changed_message(int count) {
        return " " + std::to_string(count) + " Record" + (count == 1 ? "" : "s") + " Changed. ";
    }

    // Every record of the file as the case expects it, byte by byte; the changed count.
    int expect_file(const GlobalCase &c) {
        int changed = 0;
        for (unsigned n = 1; n <= RECORDS; n++) {
            UserRecord want = expected_record(c, before[n - 1], n);
            if (record_bytes(want) != record_bytes(before[n - 1])) changed++;
            EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(want))
                << "record " << n << ": " << record_difference(want, board_record(board, n));
        }
        EXPECT_EQ(read_file(board.path() + "USER.DAT").size(), RECORDS * 1024u);
        return changed;
    }

    // Runs a case from the menu key on and checks the message and the file.
    void run_case(char menu_key, const GlobalCase &c) {
        start();
        tag(c.selection.tags);
        open_menu(menu_key);
        for (const Step &step : c.value_steps)
            answer(step.prompt, step.keys);
        select(c.selection);
        int changed = 0;
        for (unsigned n = 1; n <= RECORDS; n++)
            if (record_bytes(expected_record(c, before[n - 1], n)) != record_bytes(before[n - 1]))
                changed++;
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, changed_message(changed)));
        EXPECT_EQ(expect_file(c), changed);
        EXPECT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 12"))
            << "the editor is back on record 1";
    }
};

// Selections the cases share.
Selection ranged(const std::string &start, const std::string &end) {
    Selection s;
    s.start = start;
    s.end = end;
    return s;
}
Selection tagged_379() {
    Selection s;
    s.tags = {3, 7, 9};
    s.tagged_only = true;
    return s;
}
Selection of_privilege(char letter, const std::string &start = "", const std::string &end = "",
                       bool list_first = false) {
    Selection s = ranged(start, end);
    s.privilege = letter;
    s.list_first = list_first;
    return s;
}

const char *const SECTION_ACTION = "Section Action: [Exact/Set/Toggle/Unselect] ";
const char *const KEY_ACTION = "Key Action: [Exact/Set/Toggle/Unselect] ";

// Every field and set action, each over a selection of its own: the menu key and the case.
// Keys and sections: letter A is bit 0, digit d bit 26 + d.
const std::vector<std::pair<char, GlobalCase>> &global_cases() {
    static const std::vector<std::pair<char, GlobalCase>> cases = {
        {'C',
         {"credit, ranged",
          {{"Credit Amount (cents): ", "250\r"}},
          ranged("3", "10"),
          [](UserRecord &r) { r.credit = 250; }}},
        {'C',
         {"credit, Esc gives 0, tagged",
          {{"Credit Amount (cents): ", "\x1b"}},
          tagged_379(),
          [](UserRecord &r) { r.credit = 0; }}},
        {'D',
         {"debit, Normal users of 2-12",
          {{"Debit Amount (cents): ", "42\r"}},
          of_privilege('N'),
          [](UserRecord &r) { r.debit = 42; }}},
        {'E',
         {"sections exact all",
          {{SECTION_ACTION, "e"}, {"Enter Sections to ExactSet (* = ALL): ", "*\r"}},
          ranged("", ""),
          [](UserRecord &r) { r.sections = 0xFFFFFFFFu; }}},
        {'E',
         {"sections set, tagged",
          {{SECTION_ACTION, "s"}, {"Enter Sections to Set (* = ALL): ", "ab\r"}},
          tagged_379(),
          [](UserRecord &r) { r.sections |= 0x3u; }}},
        {'E',
         {"sections toggle, Limited users of 4-9 from the list",
          {{SECTION_ACTION, "t"}, {"Enter Sections to Toggle (* = ALL): ", "c5\r"}},
          of_privilege('L', "4", "9", true),
          [](UserRecord &r) { r.sections ^= 0x4u | (0x1u << 31); }}},
        {'E',
         {"sections unselect, 1-12",
          {{SECTION_ACTION, "u"}, {"Enter Sections to Unselect (* = ALL): ", "a\r"}},
          ranged("1", "12"),
          [](UserRecord &r) { r.sections &= ~0x1u; }}},
        {'K',
         {"keys exact, tagged",
          {{KEY_ACTION, "e"}, {"Enter Keys to ExactSet (* = ALL): ", "xyz\r"}},
          tagged_379(),
          [](UserRecord &r) { r.keys = 0x7u << 23; }}},
        {'K',
         {"keys set, ranged",
          {{KEY_ACTION, "s"}, {"Enter Keys to Set (* = ALL): ", "0\r"}},
          ranged("5", "8"),
          [](UserRecord &r) { r.keys |= 0x1u << 26; }}},
        {'K',
         {"keys toggle, Sysops of 2-12",
          {{KEY_ACTION, "t"}, {"Enter Keys to Toggle (* = ALL): ", "ab\r"}},
          of_privilege('S'),
          [](UserRecord &r) { r.keys ^= 0x3u; }}},
        {'K',
         {"keys unselect A and B",
          {{KEY_ACTION, "u"}, {"Enter Keys to Unselect (* = ALL): ", "ab\r"}},
          ranged("2", "12"),
          [](UserRecord &r) { r.keys &= ~0x3u; }}},
        {'L',
         {"language French by F, ranged",
          {{"Language: [0French/1English/2User/3User/4User/5User/6User/7User/8User] ", "f"}},
          ranged("2", "6"),
          [](UserRecord &r) { r.language = 0; }}},
        {'L',
         {"language 7, tagged",
          {{"Language: [0French/1English/2User/3User/4User/5User/6User/7User/8User] ", "7"}},
          tagged_379(),
          [](UserRecord &r) { r.language = 7; }}},
        {'O',
         {"special file of 8 characters, tagged",
          {{"Special OEC Filename: ", "NEWFILE8\r"}},
          tagged_379(),
          [](UserRecord &r) { std::memcpy(r.oec_file, "NEWFILE8", 8); }}},
        {'O',
         {"empty special file clears, Normal users",
          {{"Special OEC Filename: ", "\r"}},
          of_privilege('N', "2", "12"),
          [](UserRecord &r) { std::memset(r.oec_file, 0, sizeof r.oec_file); }}},
        {'P',
         {"privilege Worthy for the Limited users",
          {{"G-Priv: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/Twit/H]", "w"}},
          of_privilege('L'),
          [](UserRecord &r) { r.privilege = PRIV_WORTHY; }}},
        {'R',
         {"download total, ranged",
          {{"Global [Downloads/Uploads/Todays_downloads/Online]: ", "d"},
           {"Global -> Download Total (Kb): ", "3000000000\r"}},
          ranged("2", "5"),
          [](UserRecord &r) { r.download_total = 3000000000u; }}},
        {'R',
         {"upload total, tagged",
          {{"Global [Downloads/Uploads/Todays_downloads/Online]: ", "u"},
           {"Global -> Upload Total (Kb): ", "777\r"}},
          tagged_379(),
          [](UserRecord &r) { r.upload_total = 777; }}},
        {'R',
         {"today's downloads, Normal users",
          {{"Global [Downloads/Uploads/Todays_downloads/Online]: ", "t"},
           {"Global -> Daily (Todays) Download (Kb): ", "55\r"}},
          of_privilege('N'),
          [](UserRecord &r) { r.download_today = 55; }}},
        {'R',
         {"online time: 1500 is asked again, 1440 taken",
          {{"Global [Downloads/Uploads/Todays_downloads/Online]: ", "o"},
           {"Global -> Online Time Used Today (minutes): ", "1500\r"},
           {"Global -> Online Time Used Today (minutes): ", "1440\r"}},
          ranged("7", "12"),
          [](UserRecord &r) { r.time_today = 1440; }}},
        {'S',
         {"announcement counter 3, tagged",
          {{"Which SPANN Counter? [1,2,3,4,5] ", "3"},
           {"Special Announcement Counter 3: [0-255] ", "200\r"}},
          tagged_379(),
          [](UserRecord &r) { r.spann[2] = 200; }}},
    };
    return cases;
}

class EveryField : public GlobalChangeRun, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryField, ChangesExactlyTheSelectedRecords) {
    const auto &[key, c] = global_cases()[GetParam()];
    SCOPED_TRACE(c.name);
    run_case(key, c);
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryField, ::testing::Range<size_t>(0, global_cases().size()));

TEST_F(GlobalChangeRun, AFixedUpRecordIsWrittenAndCountedThoughTheChangeLeavesIt) {
    before[10].calls = 0; // record 11, a Limited user
    GlobalCase c = {"credit for the Normal users",
                    {{"Credit Amount (cents): ", "5\r"}},
                    of_privilege('N'),
                    [](UserRecord &r) { r.credit = 5; }};
    run_case('C', c);
    EXPECT_EQ(board_record(board, 11).calls, 1);
}

TEST_F(GlobalChangeRun, WithNoTaggedRecordNothingChanges) {
    start();
    open_menu('C');
    answer("Credit Amount (cents): ", "9\r");
    answer("Change ONLY Tagged Records? [y,N] ", "y");
    answer("Change ONLY for a Specific Privilege Level? [y,N] ", "n");
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, " 0 Records Changed. "));
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(before[n - 1]));
}

TEST_F(GlobalChangeRun, EscAtAQuestionEndsBeforeAnythingIsWritten) {
    start();
    open_menu('D');
    answer("Debit Amount (cents): ", "9\r");
    answer("Change ONLY Tagged Records? [y,N] ", "n");
    answer("Change ONLY for a Specific Privilege Level? [y,N] ", "n");
    answer("Starting Record [2]: ", "\r");
    answer("  Ending Record [12]: ", "\x1b");
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Global User 1 "));
    EXPECT_FALSE(session->wait_for_text("Changed.", 300));
    EXPECT_EQ(read_file(board.path() + "USER.DAT"), [&] {
        std::string all;
        for (const UserRecord &r : before)
            all += record_bytes(r);
        return all;
    }());
}

TEST_F(GlobalChangeRun, AStartOutsideTheFileEndsWithoutAMessage) {
    start();
    open_menu('C');
    answer("Credit Amount (cents): ", "9\r");
    answer("Change ONLY Tagged Records? [y,N] ", "n");
    answer("Change ONLY for a Specific Privilege Level? [y,N] ", "n");
    answer("Starting Record [2]: ", "12\r");
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Global User 1 "));
    EXPECT_FALSE(session->wait_for_text("Ending Record", 300));
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(before[n - 1]));
}

TEST_F(GlobalChangeRun, NothingChangesWhileTheDatabaseIsHeldElsewhere) {
    start();
    // Another program holds the file shared: the exclusive open cannot be had.
    int fd = open((board.path() + "USER.DAT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    open_menu('C');
    answer("Credit Amount (cents): ", "9\r");
    answer("Change ONLY Tagged Records? [y,N] ", "n");
    answer("Change ONLY for a Specific Privilege Level? [y,N] ", "n");
    answer("Starting Record [2]: ", "\r");
    answer("  Ending Record [12]: ", "\r");
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Could NOT Open "));
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Global User 1 "));
    close(fd);
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(before[n - 1]));
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Global User 2 ")) << "editing goes on";
}

// The disk fills up at record full_at of a credit change over records 2 to 12: the write
// that reaches it fails, the run ends with code 3, and the file keeps its length with every
// record whole, the ones before full_at changed and the rest as they were; the same change
// run again on a disk with room finishes the job.
TEST_F(GlobalChangeRun, ADiskThatFillsUpEndsTheRunWithCodeThreeAndNoRecordTorn) {
    for (unsigned full_at : {2u, 7u, 12u}) {
        SCOPED_TRACE("full at record " + std::to_string(full_at));
        GlobalCase c = {"credit, ranged",
                        {{"Credit Amount (cents): ", "321\r"}},
                        ranged("", ""),
                        [](UserRecord &r) { r.credit = 321; }};
        start(long{full_at - 1} * 1024);
        open_menu('C');
        answer("Credit Amount (cents): ", "321\r");
        select(c.selection);
        ASSERT_TRUE(session->wait_for_text("Error: Writing Record (1: USER.DAT)"));
        ASSERT_TRUE(session->wait_exit());
        EXPECT_EQ(session->exit_code(), 3);
        EXPECT_TRUE(session->contains("Errorlevel: 3")) << session->dump();
        EXPECT_FALSE(session->contains("Changed.")) << session->dump();
        EXPECT_EQ(read_file(board.path() + "USER.DAT").size(), RECORDS * 1024u);
        for (unsigned n = 1; n <= RECORDS; n++) {
            UserRecord want = n < full_at ? expected_record(c, before[n - 1], n) : before[n - 1];
            EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(want))
                << "record " << n << ": " << record_difference(want, board_record(board, n));
        }
        session.reset();

        // Again with room: written from the file as the failed run left it.
        std::string left = read_file(board.path() + "USER.DAT");
        SessionOptions options = daro_session_options(board);
        options.env.push_back("DARO_PAUSE_SCALE=1");
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Global User 1 "));
        open_menu('C');
        answer("Credit Amount (cents): ", "321\r");
        select(c.selection);
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, changed_message(RECORDS + 1 - full_at)));
        expect_file(c);
        session.reset();
    }
}

// A caller comes online while the operator answers the questions: once the file is held the
// check is made again, the change is refused with the warning, and nothing is written.
TEST_F(GlobalChangeRun, ACallerWhoComesOnlineDuringTheQuestionsStopsIt) {
    start();
    open_menu('C');
    answer("Credit Amount (cents): ", "9\r");
    answer("Change ONLY Tagged Records? [y,N] ", "n");
    answer("Change ONLY for a Specific Privilege Level? [y,N] ", "n");
    answer("Starting Record [2]: ", "\r");
    ASSERT_TRUE(session->wait_for_text("  Ending Record [12]: "));
    put_user_online(board.path() + "STATUS/", 2, before[6]);
    session->type("\r");
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Error: User Currently Online"));
    EXPECT_FALSE(session->wait_for_text("Changed.", 2500)) << "no pass after the warning";
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Global User 1 "));
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(before[n - 1]));
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Global User 2 ")) << "editing goes on";
}

TEST_F(GlobalChangeRun, NotWhileAUserIsOnlineOnTheBoard) {
    put_user_online(board.path() + "STATUS/", 1, before[4]);
    start();
    session->type("*");
    ASSERT_TRUE(session->wait_for_text_at(36, 7, "Utilities"));
    session->type("G");
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Error: User Currently Online"));
    EXPECT_FALSE(session->wait_for_text("Credit", 300)) << "no menu";
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(record_bytes(board_record(board, n)), record_bytes(before[n - 1]));
}

} // namespace
