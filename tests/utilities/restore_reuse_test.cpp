// Restore from the save file, the reuse search and the new user, driven by scripted keys.
#include "utilities/restore_reuse.h"

#include "support/db_program.h"
#include "support/editor_keys.h"
#include "support/frame_files.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The id and the number in the name both equal i, so a record read back from disk shows which file
// it came from and in what order.
std::vector<UserRecord> users(uint32_t first, uint32_t count) {
    std::vector<UserRecord> out;
    for (uint32_t i = first; i < first + count; i++)
        out.push_back(make_record("User " + std::to_string(i), i));
    return out;
}

std::vector<uint32_t> ids(const std::vector<UserRecord> &records) {
    std::vector<uint32_t> out;
    for (const UserRecord &r : records)
        out.push_back(r.user_id);
    return out;
}

TEST(Restore, SavedUsersAreAppendedInOrderAndTheSaveFileGoes) {
    // Enter counts as yes here, so both keys must give the same result.
    for (const char *answer : {"\r", "y"}) {
        TempDir dir;
        auto prog = make_db_program(dir, users(1, 120));
        write_user_file(dir.path + "USER.SAV", users(500, 3));
        type_keys(*prog, answer);
        std::string out = run_captured([&] { restore_from_save_file(*prog); });
        std::vector<UserRecord> db = read_all_records(dir.path + "USER.DAT");
        // This has to stop the test on a mismatch, because the next check takes the range from
        // db.begin() + 120, which a shorter file would not have.
        ASSERT_EQ(db.size(), 123u) << answer;
        EXPECT_EQ(ids({db.begin() + 120, db.end()}), (std::vector<uint32_t>{500, 501, 502}));
        EXPECT_FALSE(std::filesystem::exists(dir.path + "USER.SAV"));
        EXPECT_TRUE(status_starts_with(*prog, "Transferring... Transferred 3 Records. "))
            << status_text(*prog);
        EXPECT_TRUE(prog->store.index_needed);
        EXPECT_EQ(prog->store.record_count, 123);
        // The database must be open again when the restore returns, since the program goes on
        // working with it.
        EXPECT_GE(prog->store.db_handle, 0);
        EXPECT_TRUE(prog->editor.tag_table.empty());
    }
}

TEST(Restore, NoOrEscLeavesEverything) {
    for (const char *answer : {"n", "\x1b"}) {
        TempDir dir;
        auto prog = make_db_program(dir, users(1, 4));
        write_user_file(dir.path + "USER.SAV", users(500, 2));
        type_keys(*prog, answer);
        run_captured([&] { restore_from_save_file(*prog); });
        EXPECT_EQ(read_all_records(dir.path + "USER.DAT").size(), 4u);
        EXPECT_EQ(read_all_records(dir.path + "USER.SAV").size(), 2u);
    }
}

TEST(Restore, MissingAndEmptySaveFiles) {
    TempDir dir;
    auto prog = make_db_program(dir, users(1, 4));
    // No key is scripted for this run: a missing save file ends the restore with a message, not a
    // question.
    run_captured([&] { restore_from_save_file(*prog); });
    EXPECT_TRUE(status_starts_with(
        *prog, "Aborting!  I can't find USER.SAV where it should be (with USER.DAT)."))
        << status_text(*prog);
    write_file(dir.path + "USER.SAV", "");
    type_keys(*prog, "\r");
    run_captured([&] { restore_from_save_file(*prog); });
    EXPECT_TRUE(status_starts_with(*prog, "No Records in " + dir.path + "USER.SAV"))
        << status_text(*prog);
    // An empty save file is removed after a yes even though it had nothing to transfer.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "USER.SAV"));
    EXPECT_EQ(read_all_records(dir.path + "USER.DAT").size(), 4u);
}

TEST(Restore, SaveFileThatIsTheDatabaseIsNeverMovedOrDeleted) {
    for (const char *answer : {"y", "n", "\r"}) {
        TempDir dir;
        DbProgramOptions options;
        // The name differs from USER.DAT only in case and must be recognised as the same file.
        // Otherwise the restore would append the database to itself and then delete it as the
        // used-up save file.
        options.save_file = "user.dat";
        auto prog = make_db_program(dir, users(1, 5), options);
        std::string bytes = read_file(dir.path + "USER.DAT");
        type_keys(*prog, answer);
        run_captured([&] { restore_from_save_file(*prog); });
        EXPECT_EQ(read_file(dir.path + "USER.DAT"), bytes) << answer;
        EXPECT_GE(prog->store.db_handle, 0);
    }
}

TEST(Restore, StopsBeforeRecordNumber65535) {
    TempDir dir;
    auto prog = make_db_program(dir, users(1, 2));
    // A database of 65,532 records: only two of the three saved users find a number.
    std::filesystem::resize_file(dir.path + "USER.DAT", 65532ull * RECORD_SIZE);
    write_user_file(dir.path + "USER.SAV", users(500, 3));
    type_keys(*prog, "\r");
    run_captured([&] { restore_from_save_file(*prog); });
    EXPECT_EQ(std::filesystem::file_size(dir.path + "USER.DAT"), 65534ull * RECORD_SIZE);
    // Record 65534 holds the second saved user, so the users that fit were taken from the front of
    // the save file.
    EXPECT_EQ(read_record_at(dir.path + "USER.DAT", 65534).user_id, 501u);
}

TEST(Reuse, FirstRecordWithAStatusBecomesCurrent) {
    // Index 69 is record 70. The later record 81 always has STATUS_REUSE, so a search that
    // preferred that status to STATUS_PURGE or 255 would stop at the wrong record.
    const struct { uint16_t status; } cases[] = {{STATUS_REUSE}, {STATUS_PURGE}, {255}};
    for (const auto &c : cases) {
        TempDir dir;
        std::vector<UserRecord> records = users(1, 100);
        records[69].status = c.status;
        records[80].status = STATUS_REUSE;
        auto prog = make_db_program(dir, records);
        type_keys(*prog, "y");
        run_captured([&] { add_user(*prog); });
        EXPECT_EQ(prog->store.current_record, 70) << c.status;
        EXPECT_EQ(prog->store.record_buffer.user_id, 70u);
        // Taking over an old record adds nothing, so the count and the file keep their 100
        // records.
        EXPECT_EQ(prog->store.record_count, 100);
        EXPECT_EQ(read_all_records(dir.path + "USER.DAT").size(), 100u);
    }
}

TEST(Reuse, NewRecordAtTheEnd) {
    // With no record to take over, all three keys end in a new record at the end; Esc is the key
    // that adds none.
    for (const char *answer : {"y", "n", "\r"}) {
        TempDir dir;
        auto prog = make_db_program(dir, users(1, 50));
        type_keys(*prog, answer);
        run_captured([&] { add_user(*prog); });
        EXPECT_EQ(prog->store.record_count, 51) << answer;
        EXPECT_EQ(prog->store.current_record, 51);
        std::vector<UserRecord> db = read_all_records(dir.path + "USER.DAT");
        ASSERT_EQ(db.size(), 51u);
        // The expected record is made with a separate Program, so nothing that add_user changed in
        // prog can affect it.
        Program scratch;
        UserRecord fresh;
        new_user_record(scratch, fresh);
        EXPECT_EQ(record_difference(fresh, db[50]), "");
        EXPECT_TRUE(prog->store.index_needed);
        // The new record is already in the file at this point, so it must not be marked as still
        // to be saved.
        EXPECT_FALSE(prog->store.record_dirty);
    }
}

TEST(Reuse, EscAddsNobody) {
    TempDir dir;
    auto prog = make_db_program(dir, users(1, 5));
    type_keys(*prog, "\x1b");
    run_captured([&] { add_user(*prog); });
    EXPECT_EQ(read_all_records(dir.path + "USER.DAT").size(), 5u);
    EXPECT_EQ(prog->store.current_record, 1);
}

} // namespace
