// The zap, the restore and the new user from the keyboard, in a real terminal: a zap that asks
// before each removal, the restore that brings the removed users back, and Ins with and
// without the reuse search.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "support/db_program.h"
#include "support/editor_keys.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int STATUS = 25; // the status line

std::vector<uint32_t> ids(const std::vector<UserRecord> &records) {
    std::vector<uint32_t> out;
    for (const UserRecord &r : records)
        out.push_back(r.user_id);
    return out;
}

class ZapEditor : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override {
        ASSERT_TRUE(build_editor_board(board));
        std::vector<UserRecord> records;
        const char *names[] = {"Sys Op",     "Purge Two",  "Purge Three",
                               "Purge Four", "Purge Five", "Plain Six"};
        for (uint32_t i = 1; i <= 6; i++) {
            records.push_back(make_record(names[i - 1], i));
            records.back().privilege = i == 1 ? PRIV_SYSOP : PRIV_NORMAL;
            if (i >= 2 && i <= 5) records.back().status = STATUS_PURGE;
        }
        write_user_file(db(), records);
        session = start_daro(board);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text_at(11, 4, "Sys Op"));
    }
    std::string db() const { return board.path() + "USER.DAT"; }
    // Types keys and waits for the status line to start with text.
    testing::AssertionResult answer(const std::string &keys, const std::string &text) {
        session->type(keys);
        return session->wait_for_text_at(1, STATUS, text);
    }
};

TEST_F(ZapEditor, ZapWithConfirmationThenRestoreThenNewUsers) {
    session->type("*");
    ASSERT_TRUE(
        answer("Z", "Days of Inactivity Before User is Purged? [ENTER=Ignore Inactivity] "));
    ASSERT_TRUE(answer("\r", "Check Expiration Flags? [Y,n] "));
    ASSERT_TRUE(answer("n", "Specify Privilege Range for Zap? [y,N] "));
    ASSERT_TRUE(answer("\r", "Confirm Before Removing Each User? [Y,n] "));
    // Each marked user is shown before the question.
    ASSERT_TRUE(answer("y", "Remove User From Database? [yes,No,all] "));
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Purge Two"));
    session->type("y");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Purge Three"));
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Remove User From Database? [yes,No,all] "));
    session->type("n");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Purge Four"));
    ASSERT_TRUE(session->wait_for_text_at(1, STATUS, "Remove User From Database? [yes,No,all] "));
    session->type("a"); // this one and every later one without asking
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Sys Op"));
    EXPECT_EQ(ids(read_all_records(db())), (std::vector<uint32_t>{1, 3, 6}));
    EXPECT_EQ(ids(read_all_records(board.path() + "USER.SAV")), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(crlf_lines(board.path() + "USER.DEL").size(), 3u);

    // The restore gives back every removed user, after the kept ones.
    session->type("*");
    ASSERT_TRUE(answer("E", "Move the record(s) from [USER.SAV] into the database? [Y,n] "));
    session->type("\r");
    ASSERT_TRUE(session->wait_until(
        [&] { return !std::filesystem::exists(board.path() + "USER.SAV"); }, "save file deleted"));
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Sys Op"));
    EXPECT_EQ(ids(read_all_records(db())), (std::vector<uint32_t>{1, 3, 6, 2, 4, 5}));

    // Ins with the reuse search: the first record that is not Normal (record 2, Purge Three,
    // kept by the answer N).
    ASSERT_TRUE(answer(std::string("\x1b[2~"), "Search for a Record to ReUse? [y/N] "));
    session->type("y");
    ASSERT_TRUE(session->wait_for_text_at(11, 4, "Purge Three"));
    ASSERT_TRUE(session->wait_for_text_at(3, 1, "Record:     2 of 6"));
    // Adduser from the menu without the search: a new record at the end.
    session->type("*");
    ASSERT_TRUE(answer("A", "Search for a Record to ReUse? [y/N] "));
    session->type("n");
    ASSERT_TRUE(session->wait_until([&] { return read_all_records(db()).size() == 7; },
                                    "a seventh record"));
    UserRecord fresh;
    Program scratch;
    new_user_record(scratch, fresh);
    EXPECT_EQ(record_difference(fresh, read_all_records(db())[6]), "");
}

} // namespace
