// The real program started in a terminal on a demo board: the record screen after start-up,
// the normal end, the screen check, hang-up and termination, keyboard interrupts, the index
// check, the ANSI probe of the DOS method, and scripts/run-demo.
#include "e2e/support/daro_run.h"
#include "e2e/support/vterm_session.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int STATUS = 25; // the status line

// The text with letters a-z upper-cased, as the program stores paths.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The source tree's root, from this file's own path.
std::string source_root() {
    std::string file = __FILE__;
    return file.substr(0, file.rfind("tests/e2e/"));
}

// Waits until the record screen shows record n in its top line.
testing::AssertionResult wait_for_record(VtermSession &s, unsigned n) {
    std::string number = " " + std::to_string(n) + " of ";
    return s.wait_until(
        [&s, number] {
            std::string top = s.row_text(1);
            return top.find("Record:") != std::string::npos &&
                   top.find(number) != std::string::npos;
        },
        "record" + number + "on the record screen");
}

class StartUp : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
    }

    // The index file the start-up looks for, so that the end asks nothing about the index.
    void index_up_to_date() { write_file(board.path() + "USER.NDX", ""); }

    // Name of record n of the board's database.
    std::string user_name(unsigned n) {
        UserRecord r = read_record_at(board.path() + "USER.DAT", n);
        return std::string(r.name, strnlen(r.name, sizeof r.name));
    }

    // Starts daro and waits for the record screen of record 1.
    void start_on_record_screen(const std::vector<std::string> &args = {}) {
        session = start_daro(board, args);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(wait_for_record(*session, 1));
        ASSERT_TRUE(session->wait_for_text(user_name(1)));
    }

    // Quits with Esc and waits for the end of the run.
    void quit() {
        session->press(Key::Esc);
        ASSERT_TRUE(session->wait_exit());
    }
};

TEST_F(StartUp, InteractiveStartShowsTheRecordScreenAndQuitsWithDone) {
    index_up_to_date();
    start_on_record_screen();
    auto size = std::filesystem::file_size(board.path() + "USER.DAT");
    EXPECT_NE(session->row_text(1).find(" 1 of " + std::to_string(size / 1024)), std::string::npos)
        << session->dump();
    EXPECT_TRUE(session->contains("Version")) << session->dump();
    EXPECT_FALSE(session->alt_screen());
    quit();
    EXPECT_EQ(session->exit_code(), 0) << session->dump();
    EXPECT_TRUE(session->contains(" Done: [" + upper(board.path()) + "USER.DAT]"))
        << session->dump();
    EXPECT_FALSE(session->contains("Errorlevel")) << session->dump();
    EXPECT_TRUE(session->cursor_visible()) << "the terminal is given back";
    EXPECT_GT(session->cursor_row(), 1);
}

TEST_F(StartUp, MissingIndexFileIsRebuiltAtTheEnd) {
    ASSERT_FALSE(std::filesystem::exists(board.path() + "USER.NDX"));
    start_on_record_screen();
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Update User Index? [Y,n] "));
    session->type("y");
    ASSERT_TRUE(session->wait_exit());
    EXPECT_EQ(session->exit_code(), 0) << session->dump();
    EXPECT_TRUE(std::filesystem::exists(board.path() + "USER.NDX"))
        << "the board's index program ran";
}

TEST_F(StartUp, ScreenSmallerThan80By25IsRefused) {
    struct Case {
        int columns, rows;
        const char *text;
    } cases[] = {
        {79, 25, "80 characters wide!"},
        {100, 24, "25 lines high!"},
    };
    for (const Case &c : cases) {
        SessionOptions options = daro_session_options(board);
        options.columns = c.columns;
        options.rows = c.rows;
        VtermSession s(options);
        ASSERT_TRUE(s.started()) << s.start_error();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_code(), 1) << s.dump();
        EXPECT_TRUE(s.contains(c.text)) << s.dump();
        EXPECT_FALSE(s.contains("Errorlevel")) << s.dump();
        EXPECT_FALSE(s.contains("Record:")) << s.dump();
    }
}

TEST(StartUpSignals, HangUpAndTerminationEndLikeTheInactivityTimeout) {
    for (int sig : {SIGTERM, SIGHUP}) {
        DemoBoard board;
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
        write_file(board.path() + "USER.NDX", "");
        std::string database = board.path() + "USER.DAT";
        auto s = start_daro(board);
        ASSERT_TRUE(wait_for_record(*s, 1)) << strsignal(sig);
        s->press(Key::Del); // status Normal becomes Purge: a change not yet written
        ASSERT_TRUE(s->wait_for_text("Purge")) << strsignal(sig);
        ASSERT_EQ(read_record_at(database, 1).status, 0);
        kill(s->pid(), sig);
        ASSERT_TRUE(s->wait_exit()) << strsignal(sig);
        EXPECT_EQ(s->exit_code(), 1) << strsignal(sig) << "\n" << s->dump();
        EXPECT_EQ(read_record_at(database, 1).status, 2) << "the current record is written back";
        EXPECT_TRUE(s->contains(" Done: [")) << s->dump();
        EXPECT_TRUE(s->contains("Errorlevel: 1")) << s->dump();
        EXPECT_TRUE(s->cursor_visible()) << "the terminal is given back";
    }
}

TEST_F(StartUp, KeyboardInterruptsHaveNoEffect) {
    index_up_to_date();
    start_on_record_screen();
    session->ctrl('C');    // a key like any other in raw mode
    session->type("\x1c"); // Ctrl-\, the quit key
    kill(session->pid(), SIGINT);
    kill(session->pid(), SIGQUIT);
    session->type("+");
    ASSERT_TRUE(wait_for_record(*session, 2)) << "still running after the interrupts";
    EXPECT_FALSE(session->exited());
    quit();
    EXPECT_EQ(session->exit_code(), 0) << session->dump();
}

TEST_F(StartUp, DosMethodGetsTheTerminalsAnswerToTheAnsiProbe) {
    index_up_to_date();
    start_on_record_screen({"/VD"});
    const std::string &out = session->output();
    EXPECT_NE(out.find("\x1b[6n"), std::string::npos) << "the cursor-position request was sent";
    EXPECT_NE(out.find("Checking for ANSI Response..."), std::string::npos);
    // Without an answer the advice would be shown, with a pause that sends it to the screen.
    EXPECT_EQ(out.find("recommend"), std::string::npos) << "the terminal answered";
    quit();
    EXPECT_EQ(session->exit_code(), 0) << session->dump();
}

TEST_F(StartUp, InteractiveRunWithoutTerminalEndsWithAMessage) {
    for (BatchInput input : {BatchInput::DevNull, BatchInput::Closed}) {
        BatchOptions options = daro_batch_options(board);
        options.input = input;
        BatchResult r = run_batch(options);
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_NE(r.out.find("DARO needs a terminal to edit: standard input and output must "
                             "both be one."),
                  std::string::npos)
            << r.describe();
        EXPECT_EQ(r.out.find("Errorlevel"), std::string::npos) << r.describe();
    }
}

TEST_F(StartUp, StartedThroughPathFindsItsOwnFolder) {
    // A bare program name in argv[0]: the configuration beside the executable is the one
    // used, so the run starts on the board's settings without the installation dialog.
    index_up_to_date();
    SessionOptions options = daro_session_options(board);
    options.path = "/bin/sh";
    options.args = {"-c", "PATH=\"" + board.path() + ":$PATH\" exec daro"};
    options.workdir = "/";
    VtermSession s(options);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(wait_for_record(s, 1));
    EXPECT_FALSE(s.contains("Installation"));
    s.press(Key::Esc);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0) << s.dump();
}

TEST_F(StartUp, RunDemoStartsTheEditorOnTheDemoBoard) {
    // scripts/run-demo BUILD runs BUILD/daro on BUILD/demo, as make demo does.
    TempDir build;
    std::filesystem::copy_file(daro_binary(), build.path + "daro");
    std::filesystem::permissions(build.path + "daro", std::filesystem::perms::owner_all);
    BatchOptions mk;
    mk.path = mkdemo_binary();
    mk.args = {build.path + "demo"};
    ASSERT_EQ(run_batch(mk).exit_code, 0);
    write_file(build.path + "demo/USER.NDX", "");
    SessionOptions options;
    options.path = source_root() + "scripts/run-demo";
    options.args = {build.path};
    options.env = {"DARO_PAUSE_SCALE=0", "TZ=EST5EDT"};
    VtermSession s(options);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(wait_for_record(s, 1));
    EXPECT_FALSE(s.contains("Installation"));
    s.press(Key::Esc);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0) << s.dump();
    EXPECT_TRUE(s.contains(" Done: [" + upper(build.path) + "DEMO/USER.DAT]")) << s.dump();
}

} // namespace
