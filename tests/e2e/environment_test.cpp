// The operator's surroundings in a real terminal: a drive letter without its variable, a
// terminal that cannot place the cursor, the character set of the locale, and a window made
// smaller than the screen during a run.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int STATUS = 25; // the status line
const char UNMAPPED_C[] = "Drive C: is not mapped: set DARO_DRIVE_C to its folder";

class Environment : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override { ASSERT_TRUE(build_editor_board(board)); }

    // Starts daro on the board in an 80 x 25 terminal with env added to its surroundings.
    void start(const std::vector<std::string> &env) {
        SessionOptions options = daro_session_options(board);
        options.env.insert(options.env.end(), env.begin(), env.end());
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
    }

    // Waits for the first record screen.
    testing::AssertionResult on_first_record() {
        return session->wait_for_text_at(11, 4, "Margaret Thistlewood");
    }
};

TEST_F(Environment, ADriveWithoutItsVariableIsNamedInABatchRun) {
    BatchOptions options = daro_batch_options(board, {"/E"});
    options.env.push_back("DARO_DRIVE_C"); // removed: OPUS names C:\OPUS.PRM
    BatchResult r = run_batch(options);
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_NE(r.out.find("Could NOT Open C:\\OPUS.PRM \n" + std::string(UNMAPPED_C) + "\n"),
              std::string::npos)
        << r.describe();
}

TEST_F(Environment, ADriveWithoutItsVariableIsNamedOnTheStatusLine) {
    // Pauses a quarter as long as a run's: each message stays long enough to be seen.
    start({"DARO_DRIVE_C", "DARO_PAUSE_SCALE=0.25"});
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Could NOT Open C:\\OPUS.PRM "));
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, UNMAPPED_C));
    EXPECT_TRUE(on_first_record()) << "the run goes on with the database of the current folder";
}

TEST_F(Environment, ATerminalThatCannotPlaceTheCursorIsRefused) {
    struct Case {
        bool settings; // DARO.INI exists: the editor; else the installation dialog
        const char *message;
    } cases[] = {
        {true, "DARO needs a terminal that can place the cursor: TERM=dumb cannot.\r\n"
               "  Batch runs (/E, /Z, /O) need none."},
        {false, "The installation dialog of DARO needs a terminal that can place the cursor: "
                "TERM=dumb cannot."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        if (!c.settings) std::filesystem::remove(board.path() + "DARO.INI");
        start({"TERM=dumb"});
        ASSERT_TRUE(session->wait_exit());
        EXPECT_EQ(session->exit_code(), 1);
        const std::string &out = session->output();
        EXPECT_NE(out.find(c.message), std::string::npos) << session->dump();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape sequence at all";
        EXPECT_EQ(std::filesystem::exists(board.path() + "DARO.INI"), c.settings);
    }
}

TEST_F(Environment, CharacterSetFollowsTheLocaleOrDaroCharset) {
    struct Case {
        std::vector<std::string> env; // the harness's own locale is C.UTF-8
        bool ascii;
    } cases[] = {
        {{}, false},
        {{"LC_ALL=C", "LANG=C"}, true},
        {{"LC_ALL", "LANG=POSIX"}, true},
        {{"LC_ALL=C", "DARO_CHARSET=utf8"}, false},
        {{"DARO_CHARSET=ascii"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.env));
        start(c.env);
        ASSERT_TRUE(on_first_record());
        std::string top = session->row_text(1);
        if (c.ascii) {
            // The frame as the graphics translation draws it, and no byte outside ASCII.
            EXPECT_EQ(top.substr(0, 9), "/-Record:") << session->dump();
            EXPECT_EQ(session->text_at(79, 2, 1), "|");
            for (char ch : session->output())
                ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << session->dump();
        } else {
            EXPECT_EQ(top.substr(0, 13), "╔═Record:") << session->dump();
            EXPECT_EQ(session->text_at(79, 2, 1), "║");
        }
        session.reset();
    }
}

TEST_F(Environment, ATooSmallWindowShowsOnlyItsSizeAndTakesNoKeyUntilLargeAgain) {
    start({});
    ASSERT_TRUE(on_first_record());
    std::string screen = session->screen_text();
    std::string attrs = session->dump_attrs();

    session->resize(60, 20);
    const std::string notice = "Window 60 x 20, needs at least 80 x 25";
    ASSERT_TRUE(session->wait_for_text_at(12, 10, notice));
    for (int row = 1; row <= 20; row++) {
        std::string expected(60, ' ');
        if (row == 10) expected.replace(11, notice.size(), notice);
        EXPECT_EQ(session->row_text(row), expected) << "row " << row;
    }
    // Keys that would go to record 2 and leave the editor are dropped.
    session->type("+");
    session->press(Key::Esc);
    session->type("-Q");
    session->resize(80, 24);
    ASSERT_TRUE(session->wait_for_text_at(22, 12, "Window 80 x 24, needs at least 80 x 25"));
    EXPECT_FALSE(session->exited());

    session->resize(80, 25);
    ASSERT_TRUE(session->wait_until([&] { return session->screen_text() == screen; },
                                    "the record screen as it was"));
    EXPECT_EQ(session->dump_attrs(), attrs);
    session->type("+");
    EXPECT_TRUE(session->wait_for_text_at(11, 4, "Ann Second")) << "keys are taken again";
}

} // namespace
