// Two copies of the program on one user file, each in a terminal of its own: an edit the other
// copy wrote meanwhile is kept, a field both changed keeps the later writer's value and is
// named on its status line, and a bulk operation does not start while the other copy has the
// file open.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int STATUS = 25; // the status line

class TwoCopies : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> first, second;

    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        first = open_on_record_2();
        second = open_on_record_2();
    }

    // A copy of daro showing record 2.
    std::unique_ptr<VtermSession> open_on_record_2() {
        std::unique_ptr<VtermSession> s = start_daro(board);
        EXPECT_TRUE(s->started()) << s->start_error();
        EXPECT_TRUE(s->wait_for_text_at(11, 4, "Margaret Thistlewood"));
        s->type("+");
        EXPECT_TRUE(s->wait_for_text_at(11, 4, "Ann Second"));
        return s;
    }

    // Changes record 2's city in a copy; the change is on its screen, not yet in the file.
    static void change_city(VtermSession &s, const std::string &typed, const std::string &shown) {
        s.type("C");
        ASSERT_TRUE(s.wait_for_text_at(1, STATUS, "City, St: "));
        s.type(typed + "\r");
        ASSERT_TRUE(s.wait_for_text_at(11, 6, shown + " "));
    }

    static void change_phone(VtermSession &s, const std::string &phone) {
        s.type("#");
        ASSERT_TRUE(s.wait_for_text_at(1, STATUS, "Phone Number: {i.e. ###.###.####} "));
        s.type(phone + "\r");
        ASSERT_TRUE(s.wait_for_text(phone));
    }

    // Leaves record 2 for record 3 in a copy: the record is written back.
    static void leave_record(VtermSession &s) {
        s.type("+");
        ASSERT_TRUE(s.wait_for_text_at(11, 4, "Carl Third"));
    }
};

TEST_F(TwoCopies, EachCopysEditOfTheSameRecordIsKept) {
    change_city(*first, "toledo, oh", "Toledo, Oh");
    change_phone(*second, "419.555.0100");
    leave_record(*first);
    EXPECT_EQ(field_text(board_record(board, 2).city), "Toledo, Oh");
    leave_record(*second);
    UserRecord expected = second_record();
    set_field_text(expected.city, "Toledo, Oh");
    set_field_text(expected.phone, "419.555.0100");
    EXPECT_EQ(record_difference(expected, board_record(board, 2)), "");
    EXPECT_FALSE(second->wait_for_text_at(2, STATUS, "Record 2", 200))
        << "no message when the two copies changed different fields";
    second->type("-");
    ASSERT_TRUE(second->wait_for_text_at(11, 6, "Toledo, Oh ")) << "the other copy's city shows";
}

TEST_F(TwoCopies, AFieldBothChangedKeepsTheLaterValueAndTheStatusLineSaysSo) {
    change_city(*first, "toledo, oh", "Toledo, Oh");
    change_city(*second, "akron, oh", "Akron, Oh");
    leave_record(*first);
    leave_record(*second);
    ASSERT_TRUE(second->wait_for_text_at(
        1, STATUS, " Record 2: kept your city; the board had changed it too. "));
    UserRecord expected = second_record();
    set_field_text(expected.city, "Akron, Oh");
    EXPECT_EQ(record_difference(expected, board_record(board, 2)), "");
}

TEST_F(TwoCopies, ABulkOperationDoesNotStartWhileTheOtherCopyHasTheFile) {
    std::string before = read_file(board.path() + "USER.DAT");
    second->type("*");
    ASSERT_TRUE(second->wait_for_text_at(36, 7, "Utilities"));
    second->type("G");
    ASSERT_TRUE(second->wait_for_text_at(37, 7, "Global"));
    second->type("C");
    ASSERT_TRUE(second->wait_for_text("Credit Amount (cents): "));
    second->type("9\r");
    ASSERT_TRUE(second->wait_for_text("Change ONLY Tagged Records? [y,N] "));
    second->type("n");
    ASSERT_TRUE(second->wait_for_text("Change ONLY for a Specific Privilege Level? [y,N] "));
    second->type("n");
    ASSERT_TRUE(second->wait_for_text("Starting Record [2]: "));
    second->type("\r");
    ASSERT_TRUE(second->wait_for_text("  Ending Record [300]: "));
    second->type("\r");
    // The message stands for a pause that tests scale to nothing: look for it in what was sent.
    ASSERT_TRUE(second->wait_until(
        [&] { return second->output().find("Could NOT Open ") != std::string::npos; },
        "\"Could NOT Open \" sent to the terminal"));
    ASSERT_TRUE(second->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
    EXPECT_FALSE(second->contains("Changed.")) << second->dump();
    EXPECT_TRUE(read_file(board.path() + "USER.DAT") == before) << "the file was changed";
    // The first copy goes on editing and writing.
    change_city(*first, "toledo, oh", "Toledo, Oh");
    leave_record(*first);
    EXPECT_EQ(field_text(board_record(board, 2).city), "Toledo, Oh");
}

} // namespace
