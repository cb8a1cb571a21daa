// The record editor in a real terminal: a field edited from its hot letter and written when
// the record is left, the exit questions, and the help screens paged from the keyboard.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/editor_keys.h"
#include "userdb/config_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Drives the record editor through a terminal session and checks both what the screen shows and
// what the user file holds. The tests begin on the first record of a board built for them, type
// keys, and wait for the text those keys bring up before going on. Many share one path:
// change_city_of_record_2 leaves an unwritten change on screen, the test picks a way to leave the
// record, and record 2 is then read from the file. An empty result from record_difference means
// that the stored record is the expected one.
constexpr int STATUS = 25; // the status line

class Editor : public ::testing::Test {
  protected:
    DemoBoard board;
    // Declared after board, so it is destroyed first: the terminal session is gone before the
    // board it runs on.
    std::unique_ptr<VtermSession> session;

    // A fatal failure here makes googletest skip the test body. In the other helpers an ASSERT
    // only returns from the helper itself.
    void SetUp() override { ASSERT_TRUE(build_editor_board(board)); }

    // Starts daro on the board and waits for the first record screen.
    void start() { ASSERT_TRUE(start_on_first_record(board, session)); }

    // Goes to record 2 and changes its city from the C)ity hot letter; the change is on
    // screen, marked, and not yet in the file.
    void change_city_of_record_2() {
        // The name must be on screen before the hot letter is typed, or C could still act on
        // record 1.
        session->type("+");
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
        session->type("C");
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "City, St: "));
        // Typed in lower case on purpose: the editor capitalises each word, so "ca" comes back as
        // "Ca", not as "CA".
        session->type("riverside, ca\r");
        ASSERT_TRUE(session->wait_for_text_at(11, 6, "Riverside, Ca "));
        ASSERT_TRUE(session->wait_for_text_at(79, 2, "*")) << "the changed-marker";
        EXPECT_EQ(session->cell(79, 2).pc_attr(), 0xAF);
        EXPECT_EQ(record_difference(second_record(), board_record(board, 2)), "")
            << "nothing is written while the record is on screen";
    }

    // Record 2 with the new city.
    UserRecord changed_record_2() {
        // Built from the whole original record, so the comparison also catches a write that
        // disturbs another field.
        UserRecord r = second_record();
        set_field_text(r.city, "Riverside, Ca");
        return r;
    }

    // Presses Esc and waits until the status line shows question.
    void exit_key_asks(const std::string &question) {
        // Needs a reason to ask, either a changed record or a missing USER.NDX. Without one Esc
        // ends the run at once and the wait fails.
        session->press(Key::Esc);
        ASSERT_TRUE(session->wait_for_text_at(1, STATUS, question));
    }

    // Waits for the normal end of the run.
    void ends_with_code_0() {
        ASSERT_TRUE(session->wait_exit());
        EXPECT_EQ(session->exit_code(), 0);
    }

    // The name is appended without a separator, so board.path() has to end in a slash.
    bool index_exists() { return std::filesystem::exists(board.path() + "USER.NDX"); }
};

TEST_F(Editor, FieldEditedFromItsHotLetterIsWrittenAfterPlus) {
    start();
    change_city_of_record_2();
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    // Leaving the record writes it. The next name on screen tells that this has happened, so the
    // file is read only after that wait. Record 3 is compared too, to show that the write stayed
    // within record 2.
    EXPECT_EQ(record_difference(changed_record_2(), board_record(board, 2)), "");
    EXPECT_EQ(record_difference(third_record(), board_record(board, 3)), "");
    session->type("-");
    ASSERT_TRUE(session->wait_for_text_at(11, 6, "Riverside, Ca "));
    EXPECT_TRUE(session->wait_for_text_at(79, 2, "║")) << "read back: no changed-marker";
}

TEST_F(Editor, CtrlRDropsTheChange) {
    start();
    change_city_of_record_2();
    session->ctrl('R');
    ASSERT_TRUE(session->wait_for_text_at(11, 6, "Dayton, OH "));
    // Leaving the record is what writes a change, so moving on proves that nothing was left to
    // write.
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    EXPECT_EQ(record_difference(second_record(), board_record(board, 2)), "");
}

TEST_F(Editor, ExitWithoutChangesEndsAtOnce) {
    start();
    // The board as built has its index and the record is untouched, so neither exit question may
    // appear.
    session->press(Key::Esc);
    ends_with_code_0();
    EXPECT_EQ(record_difference(populated_record(), board_record(board, 1)), "");
}

TEST_F(Editor, ExitSavingTheChange) {
    start();
    change_city_of_record_2();
    exit_key_asks("Save User Before Exiting? [Y/n] ");
    session->type("y");
    ends_with_code_0();
    EXPECT_EQ(record_difference(changed_record_2(), board_record(board, 2)), "");
}

TEST_F(Editor, ExitDroppingTheChange) {
    start();
    change_city_of_record_2();
    exit_key_asks("Save User Before Exiting? [Y/n] ");
    session->type("n");
    ends_with_code_0();
    EXPECT_EQ(record_difference(second_record(), board_record(board, 2)), "");
}

TEST_F(Editor, EscAtTheSaveQuestionGoesOnEditing) {
    start();
    change_city_of_record_2();
    exit_key_asks("Save User Before Exiting? [Y/n] ");
    session->press(Key::Esc);
    // Ten blanks cover exactly the columns where "Save User " stood.
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "          ")) << "the question is gone";
    EXPECT_FALSE(session->exited());
    // The change outlived the cancelled exit: moving on still writes it.
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Carl Third"));
    EXPECT_EQ(record_difference(changed_record_2(), board_record(board, 2)), "");
}

TEST_F(Editor, AltXAsksLikeEsc) {
    start();
    change_city_of_record_2();
    session->alt('x');
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Save User Before Exiting? [Y/n] "));
    // Enter takes the capital letter of [Y/n], so this saves.
    session->type("\r");
    ends_with_code_0();
    EXPECT_EQ(record_difference(changed_record_2(), board_record(board, 2)), "");
}

TEST_F(Editor, ExitUpdatingTheIndex) {
    // A missing index makes the exit ask its question. It also makes the later check meaningful,
    // since the file can only be there again if the run created it.
    std::filesystem::remove(board.path() + "USER.NDX");
    start();
    exit_key_asks("Update User Index? [Y,n] ");
    session->type("\r");
    ends_with_code_0();
    EXPECT_TRUE(index_exists()) << "the board's index program ran";
}

TEST_F(Editor, ExitWithoutUpdatingTheIndex) {
    std::filesystem::remove(board.path() + "USER.NDX");
    start();
    exit_key_asks("Update User Index? [Y,n] ");
    session->type("n");
    ends_with_code_0();
    EXPECT_FALSE(index_exists());
}

TEST_F(Editor, EscAtTheIndexQuestionKeepsTheWrittenRecord) {
    std::filesystem::remove(board.path() + "USER.NDX");
    start();
    change_city_of_record_2();
    exit_key_asks("Save User Before Exiting? [Y/n] ");
    session->type("y");
    // With both reasons present the save question comes first and the index question second.
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Update User Index? [Y,n] "));
    // The file is polled because the program is still running here; the other exit tests read it
    // after the run has ended.
    EXPECT_TRUE(session->wait_until(
        [&] { return record_difference(changed_record_2(), board_record(board, 2)).empty(); },
        "record 2 written before the index question"));
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "          "));
    EXPECT_FALSE(session->exited());
    EXPECT_FALSE(index_exists());
}

// The help screens, paged with Enter, F1 and F2, and left with any other key.
TEST_F(Editor, HelpPagingFromTheKeyboard) {
    // The frame line shows between the words of a title, hence ═ where blanks would be expected.
    const std::string main_title = "Main═Help═Screen";
    const std::string utilities_title = "Utilities═Help═Screen";
    start();
    session->press(Key::F1);
    ASSERT_TRUE(session->wait_for_text_at(31, 3, main_title));
    EXPECT_TRUE(session->wait_for_text_at(15, 6, "R    Goto Record #"));
    EXPECT_EQ(session->cell(43, 17).pc_attr(), 0x10) << "no search yet: the '0' is hidden";
    session->press(Key::Enter);
    ASSERT_TRUE(session->wait_for_text_at(28, 4, utilities_title));
    EXPECT_TRUE(session->wait_for_text_at(14, 7, "rEstore      :  Restore Records from USER.SAV"));
    session->press(Key::F1);
    ASSERT_TRUE(session->wait_for_text_at(31, 3, main_title));
    // No wait follows, because this key changes nothing on screen that could be waited for.
    session->press(Key::F1); // already shown: stays
    session->press(Key::F2);
    ASSERT_TRUE(session->wait_for_text_at(28, 4, utilities_title));
    session->press(Key::Enter); // the last page: leaves help
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));

    // From the record screen F2 opens help directly at the second page, without passing the main
    // one.
    session->press(Key::F2);
    ASSERT_TRUE(session->wait_for_text_at(28, 4, utilities_title));
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));

    session->type("?");
    ASSERT_TRUE(session->wait_for_text_at(31, 3, main_title));
    session->press(Key::Left); // any other key leaves, and does nothing else
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
    EXPECT_TRUE(session->wait_for_text_at(3, 1, "Record:     1 of 300"));
    EXPECT_FALSE(session->exited());
}

TEST_F(Editor, UtilitiesMenuOverTheRecordScreen) {
    start();
    session->type("*");
    ASSERT_TRUE(session->wait_for_text_at(36, 7, "Utilities"));
    EXPECT_TRUE(session->wait_for_text_at(34, 15, "Select═Option"));
    EXPECT_EQ(session->cell(27, 9).pc_attr(), 0x1E) << "the hot letter of Adduser";
    // Enter closes the menu without choosing anything, so it has to be opened again for the next
    // step.
    session->press(Key::Enter);
    ASSERT_TRUE(session->wait_for_text_at(3, 4, "N)ame : Margaret Thistlewood"));
    session->type("*");
    ASSERT_TRUE(session->wait_for_text_at(36, 7, "Utilities"));
    session->type("u");
    ASSERT_TRUE(
        session->wait_for_text_at(1, STATUS, "User Status: [Purge/Reuse/Normal/Update_id] "));
    session->type("p");
    ASSERT_TRUE(session->wait_for_text_at(37, 1, "Purge "));
    EXPECT_EQ(session->cell(37, 1).pc_attr(), 0x8C);
    // The new status is only on screen so far; moving to record 2 writes it to record 1.
    session->type("+");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Ann Second"));
    EXPECT_EQ(board_record(board, 1).status, STATUS_PURGE);
}

} // namespace
