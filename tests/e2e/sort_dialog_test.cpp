// The sort dialog and the swap of two records, typed at the keyboard of a real terminal.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>

namespace {

constexpr int STATUS = 25;

class SortDialog : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override { ASSERT_TRUE(build_editor_board(board)); }

    // Starts daro; pause_scale > 0 keeps each message up for that share of its pause, so a
    // message the next redraw replaces can be seen however busy the machine is.
    void start(const char *pause_scale = nullptr) {
        SessionOptions options = daro_session_options(board);
        if (pause_scale) options.env.push_back(std::string("DARO_PAUSE_SCALE=") + pause_scale);
        session = std::make_unique<VtermSession>(options);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
    }

    // Types keys and waits for the status line to begin with prompt.
    void answer(const std::string &keys, const std::string &prompt) {
        session->type(keys);
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, prompt));
    }
};

TEST_F(SortDialog, SwapFromTheKeyboardTakesThePerUserFileAlong) {
    start();
    std::string bulletin = read_file(board.path() + "1.BBS");
    ASSERT_FALSE(bulletin.empty());
    answer("*w", "First Record: ");
    session->type("1\r");
    ASSERT_TRUE(session->wait_for_text("Second Record: "));
    session->type("3\r");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    EXPECT_EQ(record_difference(third_record(), board_record(board, 1)), "");
    EXPECT_EQ(record_difference(populated_record(), board_record(board, 3)), "");
    EXPECT_FALSE(std::filesystem::exists(board.path() + "1.BBS"));
    EXPECT_EQ(read_file(board.path() + "3.BBS"), bulletin);
}

TEST_F(SortDialog, SortByCallsOverARangeFromTheDialog) {
    start();
    answer("*o", "Primary [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime][P] ");
    answer("#", "Primary Order [Ascending/Descending] [D]: ");
    answer("a", "Second [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime/<cr>=None]:");
    answer("\r", "Starting Record [2]: ");
    session->type("\r");
    ASSERT_TRUE(session->wait_for_text("Ending Record [300]: "));
    session->type("40\r");
    // The record screen is up again before and after the sort: the file tells when it is done.
    auto sorted = [&] {
        for (unsigned n = 2; n < 40; ++n)
            if (board_record(board, n).calls > board_record(board, n + 1).calls) return false;
        return !std::filesystem::exists(board.path() + "DARO.$$$");
    };
    ASSERT_TRUE(session->wait_until(sorted, "records 2 to 40 in order of calls"));
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 300"));
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
}

TEST_F(SortDialog, EqualKeysAndEscEndTheDialog) {
    start("0.5");
    std::string before = read_file(board.path() + "USER.DAT");
    answer("*o", "Primary [");
    answer("p", "Primary Order");
    answer("\r", "Second [");
    session->type("p");
    ASSERT_TRUE(
        session->wait_for_text_at(1, STATUS, "Primary and Secondary Sort Keys CANNOT Match! "));
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Margaret Thistlewood"));
    answer("*o", "Primary [");
    session->type("n");
    ASSERT_TRUE(session->wait_for_text("or Last name as key? [F/L] [L]: "));
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
    EXPECT_EQ(read_file(board.path() + "USER.DAT"), before);
}

// A hang-up or kill while the sort's reading waits at its pause question ends the run as the
// inactivity time-out does, writing back the record on screen. The sort has read other records
// by then, one of them changed by its fix-ups (calls 0 become 1): none of them lands on record 1,
// which keeps its user.
TEST_F(SortDialog, KilledAtThePauseOfTheReadingRecordOneKeepsItsUser) {
    std::string db = read_file(board.path() + "USER.DAT");
    db[RECORD_SIZE + offsetof(UserRecord, calls)] = 0;
    db[RECORD_SIZE + offsetof(UserRecord, calls) + 1] = 0;
    write_file(board.path() + "USER.DAT", db);
    start();
    answer("*o", "Primary [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime][P] ");
    answer("p", "Primary Order [Ascending/Descending] [D]: ");
    answer("d", "Second [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime/<cr>=None]:");
    answer("\r", "Starting Record [2]: ");
    session->type("\r");
    ASSERT_TRUE(session->wait_for_text("Ending Record [300]: "));
    // Typed ahead: P pauses before record 2 is read, x goes on, the second P pauses after it.
    session->type("\rPxP");
    ASSERT_TRUE(session->wait_for_text("--> Paused. Press Any Key... "));
    kill(session->pid(), SIGTERM);
    ASSERT_TRUE(session->wait_exit());
    EXPECT_EQ(session->exit_code(), 1);
    EXPECT_EQ(record_difference(populated_record(), board_record(board, 1)), "");
    // Record 2 is itself: as it was, or with its calls fixed up.
    UserRecord second = second_record();
    UserRecord on_disk = board_record(board, 2);
    EXPECT_TRUE(on_disk.calls == 0 || on_disk.calls == 1) << on_disk.calls;
    second.calls = on_disk.calls;
    EXPECT_EQ(record_difference(second, on_disk), "");
}

} // namespace
