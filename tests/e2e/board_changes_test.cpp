// The editor and the board writing the same record: while the operator edits a record, a
// second process standing in for the board writes a caller's new counters into it; leaving
// the record keeps both sides' changes.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int STATUS = 25; // the status line

// The board's own write of record n: one positioned write of the whole record, as it does.
void board_writes_record(const DemoBoard &board, unsigned n, const UserRecord &record) {
    int fd = open((board.path() + "USER.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &record, sizeof record, off_t{n - 1} * 1024), 1024);
    close(fd);
}

class BoardChanges : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        ASSERT_TRUE(start_on_first_record(board, session));
        session->type("+");
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
    }

    // The operator changes record 2's city; the change is on screen, not yet in the file.
    void operator_changes_city() {
        session->type("C");
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "City, St: "));
        session->type("riverside, ca\r");
        ASSERT_TRUE(session->wait_for_text_at(11, 6, "Riverside, Ca "));
    }

    // Record 2 as the board leaves it after a call: more calls, a new last call, more read.
    UserRecord after_a_call() {
        UserRecord r = board_record(board, 2);
        r.calls = static_cast<uint16_t>(r.calls + 1);
        r.last_call = 1767225600; // 2026-01-01
        r.msgs_read += 12;
        return r;
    }
};

TEST_F(BoardChanges, LeavingTheRecordKeepsTheCallersNewCounters) {
    operator_changes_city();
    UserRecord board_side = after_a_call();
    board_writes_record(board, 2, board_side);
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    UserRecord expected = board_side;
    set_field_text(expected.city, "Riverside, Ca");
    EXPECT_EQ(record_difference(expected, board_record(board, 2)), "");
    EXPECT_EQ(record_difference(third_record(), board_record(board, 3)), "");
    EXPECT_FALSE(session->wait_for_text_at(2, STATUS, "Record 2", 200))
        << "no message when the two sides changed different fields";
}

TEST_F(BoardChanges, AFieldBothChangedKeepsTheOperatorsValueAndSaysSo) {
    operator_changes_city();
    UserRecord board_side = after_a_call();
    set_field_text(board_side.city, "Moved Away, TX");
    board_writes_record(board, 2, board_side);
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    ASSERT_TRUE(session->wait_for_text_at(
        1, STATUS, " Record 2: kept your city; the board had changed it too. "));
    UserRecord expected = board_side;
    set_field_text(expected.city, "Riverside, Ca");
    EXPECT_EQ(record_difference(expected, board_record(board, 2)), "");
    session->type("-");
    ASSERT_TRUE(session->wait_for_text_at(11, 6, "Riverside, Ca "));
    EXPECT_FALSE(session->wait_for_text_at(2, STATUS, "Record 2", 200))
        << "the message is gone after the next key";
}

TEST_F(BoardChanges, WithoutABoardWriteTheRecordIsWrittenAsEdited) {
    operator_changes_city();
    UserRecord expected = second_record();
    set_field_text(expected.city, "Riverside, Ca");
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    EXPECT_EQ(record_bytes(board_record(board, 2)), record_bytes(expected));
}

} // namespace
