// The file viewer (Ctrl+V) and the DOS shell (F9) in a real terminal: the files shown through
// the program's own TYPE with only colours and cursor movement passed, and a shell whose
// changes to the user file the editor picks up afterwards.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int STATUS = 25; // the status line
const char *const VIEW_QUESTION = "View which? [Cwf/Spoec/1Spann/2Spann/3Spann/4Spann/5Spann]: ";
const char *const DONE = "-->  Done. Press Any Key When Ready... ";

class Viewer : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override { ASSERT_TRUE(build_editor_board(board)); }

    // Starts daro and waits for record 1.
    void start() { ASSERT_TRUE(start_on_first_record(board, session)); }

    // Ctrl+V and the answer key.
    void view(char key) {
        session->ctrl('V');
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, VIEW_QUESTION));
        session->type(std::string(1, key));
    }

    // Shows file by key: the name and text on the screen, then the Done prompt; a key brings
    // the whole record screen back.
    void shows(char key, const std::string &name, const std::string &text) {
        view(key);
        ASSERT_TRUE(session->wait_for_text_at(1, 1, "Viewing " + name));
        ASSERT_TRUE(session->wait_for_text(text));
        ASSERT_TRUE(session->wait_for_text(DONE));
        session->type("x");
        ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
        EXPECT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 300"));
        EXPECT_TRUE(session->wait_for_text_at(1, 24, "╚══Opus═User═Database"));
        EXPECT_FALSE(session->contains(DONE)) << "the screen is drawn whole";
        EXPECT_FALSE(session->exited());
    }

    // Record 1 with another special file name, written before the run.
    void set_special_name(const std::string &name) {
        UserRecord r = populated_record();
        std::memset(r.oec_file, 0, sizeof r.oec_file);
        std::memcpy(r.oec_file, name.data(), std::min(name.size(), sizeof r.oec_file));
        std::string bytes = read_file(board.path() + "USER.DAT");
        bytes.replace(0, sizeof r, record_bytes(r));
        write_file(board.path() + "USER.DAT", bytes);
    }

    // Nothing is viewed: no screen is cleared, the record screen stays and takes keys.
    void shows_nothing() {
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "                    "));
        EXPECT_FALSE(session->wait_for_text("Viewing", 300));
        EXPECT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
        session->type("+");
        EXPECT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
    }
};

TEST_F(Viewer, ThePlainPerUserFile) {
    start();
    shows('C', "C:\\1.BBS", "Bulletin of record 1");
}

TEST_F(Viewer, TheGraphicsFileFirstWithColoursAndNoOtherSequences) {
    // An ANSI picture: colours and cursor movement, and sequences that would retitle the
    // window, switch to the alternate screen, or answer back.
    write_file(board.path() + "1.GBS", "\x1b[2J\x1b[1;31mRed picture\x1b[0m\r\n"
                                       "\x1b]0;pwned\x07\x1b[?1049h\x1b[5n\x1bPq\x1b\\"
                                       "\x1b[3;10HMoved\r\n"
                                       "Box \xC9\xCD\xBB done\r\n\x1a hidden after Ctrl+Z");
    start();
    view('C');
    ASSERT_TRUE(session->wait_for_text(DONE));
    // The picture clears the screen itself, the name above it included.
    EXPECT_NE(session->output().find("Viewing C:\\1.GBS"), std::string::npos);
    ASSERT_TRUE(session->wait_for_text("Red picture"));
    EXPECT_TRUE(session->wait_for_text_at(10, 3, "Moved"));
    EXPECT_TRUE(session->wait_for_text("Box ╔═╗ done"));
    EXPECT_FALSE(session->contains("hidden"));
    EXPECT_FALSE(session->alt_screen());
    const std::string &out = session->output();
    EXPECT_NE(out.find("\x1b[1;31m"), std::string::npos) << "colours pass";
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[5n"), std::string::npos);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    session->type("x");
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
}

TEST_F(Viewer, TheSpecialFileOfTheRecord) {
    write_file(board.path() + "SPECIAL.BBS", "Special file text\r\n");
    start();
    shows('S', "C:\\SPECIAL.BBS", "Special file text");
}

TEST_F(Viewer, AnAnnouncementFile) {
    write_file(board.path() + "SPANN3.BBS", "Announcement three\r\n");
    start();
    shows('3', "C:\\SPANN3.BBS", "Announcement three");
}

TEST_F(Viewer, AMissingFileShowsNothing) {
    start();
    view('4');
    shows_nothing();
}

TEST_F(Viewer, EscAtTheQuestionReturns) {
    start();
    session->ctrl('V');
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, VIEW_QUESTION));
    session->press(Key::Esc);
    shows_nothing();
}

// Special file names with a character DOS does not allow in a file name are not viewed, even
// when a file of that name exists.
TEST_F(Viewer, AHostileSpecialNameIsNotViewed) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"SUB\\ODD", "SUB/ODD.BBS"},          // a path separator
        {"A;B", "A;B.BBS"},                   // an interpreter's separator
        {"\x1b]0;x\x07", "\x1b]0;x\x07.BBS"}, // an escape sequence
        {"A B", "A B.BBS"},                   // a blank
    };
    std::filesystem::create_directory(board.path() + "SUB");
    for (const auto &[name, file] : names) {
        SCOPED_TRACE(name);
        write_file(board.path() + file, "Must not be shown\r\n");
        set_special_name(name);
        start();
        view('S');
        shows_nothing();
        EXPECT_FALSE(session->contains("Must not be shown"));
        EXPECT_EQ(session->output().find("\x1b]"), std::string::npos);
        if (HasFatalFailure()) return;
        session.reset();
    }
}

// The DOS shell with COMSPEC naming a test script that records its surroundings and changes
// the user file.
class Shell : public Viewer {
  protected:
    std::string script = board.path() + "shell.sh";
    std::string report = board.path() + "shell-report.txt";

    // Writes the script: it reports PROMPT, PS1, the ignored signals and the terminal modes,
    // then runs change on the user file.
    void write_script(const std::string &change) {
        write_file(script, "#!/bin/sh\n"
                           "{ echo \"PROMPT=$PROMPT\"; echo \"PS1=$PS1\";\n"
                           "  grep SigIgn /proc/$$/status; stty -a; } > '" +
                               report + "' 2>&1\n" + "cd '" + board.path() + "'\n" + change + "\n");
        chmod(script.c_str(), 0755);
    }

    // Starts daro with COMSPEC naming the script.
    void start_with_script() {
        SessionOptions options = daro_session_options(board);
        options.env.push_back("COMSPEC=" + script);
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
    }

    // Goes to record n with R.
    void go_to(unsigned n) {
        session->type("R");
        ASSERT_TRUE(session->wait_for_text("Enter Record Number To Edit [1 thru 300]: "));
        session->type(std::to_string(n) + "\r");
        ASSERT_TRUE(session->wait_for_text_at(
            3, 1, "Record: " + std::string(5 - std::to_string(n).size(), ' ') + std::to_string(n)));
    }
};

TEST_F(Shell, AGrownUserFileIsCountedAndTheTagsAreGone) {
    write_script("for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do\n"
                 "  head -c 1024 USER.DAT >> USER.DAT; done");
    start_with_script();
    go_to(2);
    session->type("@");
    ASSERT_TRUE(session->wait_for_text_at(27, 1, "T"));
    session->press(Key::F9);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     2 of 320"));
    EXPECT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
    EXPECT_FALSE(session->wait_for_text_at(27, 1, "T", 300)) << "the tag is gone";
    EXPECT_EQ(read_file(board.path() + "USER.DAT").size(), 320u * 1024);

    std::string seen = read_file(report);
    EXPECT_NE(seen.find("PROMPT=Type EXIT to return to DARO$_$p$g\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("PS1=Type exit to return to DARO\n$PWD> \n"), std::string::npos) << seen;
    // Ctrl-C works in the shell: SIGINT (bit 1) and SIGQUIT (bit 2) are not ignored.
    size_t at = seen.find("SigIgn:");
    ASSERT_NE(at, std::string::npos) << seen;
    unsigned long ignored = std::stoul(seen.substr(at + 7), nullptr, 16);
    EXPECT_EQ(ignored & 0x6, 0u) << seen;
    for (const char *mode : {"-icanon", "-echo ", "-isig"})
        EXPECT_EQ(seen.find(mode), std::string::npos)
            << "the terminal in its normal mode: " << mode << "\n"
            << seen;
    EXPECT_NE(seen.find("icanon"), std::string::npos) << seen;

    session->type("-");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
    session->press(Key::End);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:   320 of 320"));
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Update User Index? [Y,n] "))
        << "the count changed: the index is due";
}

TEST_F(Shell, AShortenedUserFileLeavesTheEditorOnRecordOne) {
    write_script("truncate -s 5120 USER.DAT");
    start_with_script();
    go_to(7);
    session->press(Key::F9);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 5"));
    EXPECT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
    session->press(Key::End);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     5 of 5"));
    EXPECT_EQ(read_file(board.path() + "USER.DAT").size(), 5u * 1024);
}

TEST_F(Shell, TheCurrentRecordStaysWhenItStillExists) {
    write_script("truncate -s 5120 USER.DAT");
    start_with_script();
    go_to(3);
    session->press(Key::F9);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     3 of 5"));
    EXPECT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
}

TEST_F(Shell, KeyboardInterruptsAreIgnoredAgainAfterwards) {
    write_script("true");
    start_with_script();
    session->press(Key::F9);
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 300"));
    session->type("\x03"); // Ctrl-C: nothing in the editor
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
    EXPECT_FALSE(session->exited());
}

} // namespace
