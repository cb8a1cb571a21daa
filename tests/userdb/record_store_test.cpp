/*
 * Checks how user records of 1024 bytes move between the database file and the two buffers in
 * memory, record_buffer and spare_record, and when a change must not be written. The tests build
 * small files in a scratch folder, open them through open_with_retry, call the store's transfer
 * functions and then compare what is on disk. The RecordStore fixture supplies a new Program and
 * folder, and OnlineCheck adds a changed record and status files that stand for callers on the
 * board. Where the program would end its run it throws ProgramExit, so exit codes can be checked
 * without leaving the test process.
 */
#include "console/key_input.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "platform/dos_file.h"
#include "support/control_texts.h"
#include "support/frame_files.h"
#include "support/records.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"
#include "support/test_program.h"
#include "userdb/record_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Other handles may open the file while this one is held. The tests that play the board's part
// next to an open database need that.
constexpr int SHARED_RW = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE;
// Fails while any other handle has the file open and, once it succeeds, keeps later opens out.
constexpr int EXCLUSIVE_RW = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL;
// Matters when DOS_CREATE makes a new file. Tests that open a file without creating it also pass 0
// here.
constexpr int PERM_RW = DOS_PERM_READ | DOS_PERM_WRITE;

// Sets DARO_PAUSE_SCALE for one test and puts 0 back afterwards.
struct PauseScale {
    // The 1 makes setenv replace a value that is already there. Waits are multiplied by the scale,
    // so "0.1" turns a wait of 2 seconds into 200 ms.
    explicit PauseScale(const char *scale) { setenv("DARO_PAUSE_SCALE", scale, 1); }
    // Writes a fixed 0 and not the value found before, so with two of these in nested scopes the
    // outer one's scale would be lost when the inner one ends.
    ~PauseScale() { setenv("DARO_PAUSE_SCALE", "0", 1); }
};

// Milliseconds taken by f.
template <typename F>
double elapsed_ms(F f) {
    // The steady clock is not moved by changes of the system time, so the lower bounds the tests
    // put on waits hold.
    auto start = std::chrono::steady_clock::now();
    f();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Records named "User 1" to "User n" with user IDs 1001 to 1000 + n.
std::vector<UserRecord> numbered_records(int n) {
    std::vector<UserRecord> records;
    // The name tells which record was read and the ID differs from the record number, so mixing up
    // the two shows. With n = 0 the loop does not run and the empty vector gives a database of
    // length 0.
    for (int i = 1; i <= n; i++)
        records.push_back(make_record("User " + std::to_string(i), 1000 + i));
    return records;
}

// The exit code of f when it ends the run, or -1 when it returns.
template <typename F>
int exit_code_of(F f) {
    // Only ProgramExit is caught; another exception goes on to the test framework and fails the
    // test. Since -1 means "returned", it can't be told from a run that ends with code -1; the
    // codes expected here are 2, 3, 5 and 8.
    try {
        f();
    } catch (const ProgramExit &e) {
        return e.code;
    }
    return -1;
}

// Gives each test its own Program, database path and status folder. No database exists until a
// test writes one, and prog->store.db_handle is the one handle the fixture closes itself, so a
// test must close others it opens.
class RecordStore : public ::testing::Test {
  protected:
    void SetUp() override {
        prog = make_program();
        // The trailing slash is needed: tests make paths by plain appending, as in status +
        // "LASTUS04.DAT".
        status = dir.path + "STATUS/";
        std::filesystem::create_directory(status);
        // The online checks find the folder through the configuration, so this must be set before
        // one of them runs.
        set_field_text(prog->config.status_path, status);
        db = dir.file("USER.DAT");
    }
    void TearDown() override {
        // A test that closes the database itself and does not open it again must set db_handle to
        // -1. Otherwise the same number would be closed twice, and by then it could belong to
        // another file.
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    }
    // Opens the user database shared with counting, as the editor does.
    int open_db() { return open_with_retry(*prog, db.c_str(), SHARED_RW, PERM_RW, 3, 5, true); }

    TempDir dir;
    std::unique_ptr<Program> prog;
    std::string status; // the board's status folder
    std::string db;     // the user database
};

TEST_F(RecordStore, CountingOpenMeasuresTheDatabase) {
    // The count is the length divided by 1024, rounded down: 1 record and 1023 extra bytes make
    // 2047 bytes and count as 1. An index is needed when there are records that the indexed count
    // does not match: 3 records against 2 indexed need one, 2 against 2 do not. An empty database
    // needs none, even with 5 indexed.
    struct Case {
        size_t records, extra;
        uint16_t indexed;
        uint16_t want_count;
        bool want_index_needed;
    } cases[] = {
        {0, 0, 0, 0, false},   {0, 0, 5, 0, false}, {1, 0, 0, 1, true}, {2, 0, 0, 2, true},
        {1, 1023, 0, 1, true}, {2, 0, 2, 2, false}, {3, 0, 2, 3, true}, {2, 1023, 2, 2, false},
    };
    for (const Case &c : cases) {
        // A new Program for each row, so that no measurement is carried over from the row before.
        // Its handle is not the fixture's, hence the dos_close at the end of the loop.
        auto p = make_program();
        p->config.indexed_record_count = c.indexed;
        // Starts away from 1, so that the check below proves that opening sets the current record.
        p->store.current_record = 9;
        write_user_file(db, numbered_records(static_cast<int>(c.records)), c.extra);
        int h = open_with_retry(*p, db.c_str(), SHARED_RW, PERM_RW, 3, 5, true);
        ASSERT_GE(h, 0);
        EXPECT_EQ(p->store.db_handle, h);
        EXPECT_EQ(p->store.db_length, static_cast<int64_t>(c.records * 1024 + c.extra));
        EXPECT_EQ(p->store.record_count, c.want_count) << c.records << "+" << c.extra;
        EXPECT_EQ(p->store.current_record, 1);
        EXPECT_EQ(p->store.index_needed, c.want_index_needed) << c.records << "+" << c.extra;
        dos_close(h);
    }
}

TEST_F(RecordStore, ADatabaseBeyondTheLastRecordNumberCountsAsFull) {
    write_user_file(db, numbered_records(1));
    // 65536 whole records are one more than a uint16_t can hold, and plain conversion would give
    // 0. The 5 bytes left over also make the length inexact, so both reads below have to seek from
    // the start.
    std::filesystem::resize_file(db, 65536ULL * 1024 + 5); // sparse: costs no disk
    int h = open_db();
    ASSERT_GE(h, 0);
    EXPECT_EQ(prog->store.record_count, 65535); // not wrapped round to 0
    read_record(*prog, h, 65535);
    // The extended part of the file reads as zeros, so an ID of 0 shows that the read reached the
    // far end and not record 1, whose ID is 1001.
    EXPECT_EQ(prog->store.record_buffer.user_id, 0u);
    read_record(*prog, h, 1);
    EXPECT_EQ(field_text(prog->store.record_buffer.name), "User 1");
}

TEST_F(RecordStore, PositionOfRecordsTakesTheSeekFromTheEndOnlyInTheUpperHalfOfAnExactFile) {
    StoreState s;
    // The position is worked out from the numbers in StoreState alone. 7 is just a value to
    // compare with the handle passed in; no file is opened.
    s.db_handle = 7;
    // Record n starts at (n - 1) * 1024 from the start, or at (n - 1 - count) * 1024 from the end.
    // With 10 records, record 5 is 4 records from the start and 6 from the end, so it goes from
    // the start; record 6 is 5 from either side and goes from the end at -5 * 1024. Record 11 gets
    // offset 0 from the end, the place for an append. One byte too many makes the end useless as a
    // base, so every such row seeks from the start.
    struct Case {
        int64_t length;
        uint16_t count;
        int handle;
        uint16_t n;
        int whence;
        int64_t offset;
    } cases[] = {
        {10 * 1024, 10, 7, 1, SEEK_SET, 0},
        {10 * 1024, 10, 7, 5, SEEK_SET, 4 * 1024},
        {10 * 1024, 10, 7, 6, SEEK_END, -5 * 1024},
        {10 * 1024, 10, 7, 10, SEEK_END, -1024},
        {10 * 1024, 10, 7, 11, SEEK_END, 0},
        {10 * 1024 + 1, 10, 7, 6, SEEK_SET, 5 * 1024},
        {10 * 1024 + 1, 10, 7, 10, SEEK_SET, 9 * 1024},
        {10 * 1024, 10, 8, 6, SEEK_SET, 5 * 1024}, // not the user database: the save file
        {1024, 1, 7, 1, SEEK_SET, 0},
        {2048, 2, 7, 1, SEEK_SET, 0},
        {2048, 2, 7, 2, SEEK_END, -1024},
        {0, 0, 7, 1, SEEK_SET, 0},
        {65535LL * 1024, 65535, 7, 65535, SEEK_END, -1024},
    };
    for (const Case &c : cases) {
        s.db_length = c.length;
        s.record_count = c.count;
        RecordSeek seek = record_position(s, c.handle, c.n);
        EXPECT_EQ(seek.whence, c.whence) << c.length << " " << c.n;
        EXPECT_EQ(seek.offset, c.offset) << c.length << " " << c.n;
        // Both ways reach the same byte.
        int64_t reached = seek.whence == SEEK_END ? c.length + seek.offset : seek.offset;
        // c.n is promoted to int before the subtraction, and the LL makes the product 64 bits
        // wide, as the row with 65535 records asks for.
        EXPECT_EQ(reached, (c.n - 1) * 1024LL);
    }
}

TEST_F(RecordStore, ReadsAndWritesReachEveryRecordFromBothEnds) {
    write_user_file(db, numbered_records(10));
    int h = open_db();
    ASSERT_GE(h, 0);
    // Records 1 to 5 are reached from the start and 6 to 10 from the end. None needs a fix-up, so
    // reading leaves the dirty flag clear.
    for (uint16_t n = 1; n <= 10; n++) {
        read_record(*prog, h, n);
        EXPECT_EQ(field_text(prog->store.record_buffer.name), "User " + std::to_string(n));
        EXPECT_FALSE(prog->store.record_dirty);
    }
    // One record from each half, so that writing is tried with both kinds of seek.
    for (uint16_t n : {uint16_t{2}, uint16_t{9}}) {
        read_record(*prog, h, n);
        set_field_text(prog->store.record_buffer.city, "Changed " + std::to_string(n));
        prog->store.record_dirty = true;
        write_record(*prog, h, n);
        EXPECT_FALSE(prog->store.record_dirty);
    }
    // The records that were not written are compared too, since a write at a wrong offset would
    // damage a neighbour.
    for (unsigned n = 1; n <= 10; n++) {
        UserRecord on_disk = read_record_at(db, n);
        EXPECT_EQ(field_text(on_disk.name), "User " + std::to_string(n));
        std::string want = (n == 2 || n == 9) ? "Changed " + std::to_string(n) : "";
        EXPECT_EQ(field_text(on_disk.city), want);
    }
    // A write that landed past the last record would make the file longer.
    EXPECT_EQ(read_file(db).size(), 10u * 1024);
}

TEST_F(RecordStore, AFileResizedSinceItWasMeasuredStillGetsItsRecordsInPlace) {
    // The file is measured at 10 records; then the board appends a user, or another program
    // cuts the file: the old end is no longer where the records are counted from.
    struct Case {
        int records_now;
        uint16_t n;
    } cases[] = {{11, 9}, {11, 6}, {8, 7}, {9, 6}};
    // With the old count, record 9 lies 2 records before the end. In a file grown to 11 records
    // that place holds record 10. In a file cut to 8, record 7 would be sought 4 records before
    // the end, where record 5 is. The transfer therefore has to notice that the length is no
    // longer the one measured.
    for (const Case &c : cases) {
        write_user_file(db, numbered_records(10));
        int h = open_db();
        ASSERT_GE(h, 0);
        // The handle stays open and is not measured again, so the store still holds a length of 10
        // records when the read and the write below run.
        write_user_file(db, numbered_records(c.records_now));
        read_record(*prog, h, c.n);
        EXPECT_EQ(field_text(prog->store.record_buffer.name), "User " + std::to_string(c.n))
            << c.records_now;
        set_field_text(prog->store.record_buffer.city, "Moved");
        prog->store.record_dirty = true;
        write_record(*prog, h, c.n);
        // Goes by the present number of records, and looks for "Moved" in one place only: a write
        // at the stale position would mark another record.
        for (int m = 1; m <= c.records_now; m++) {
            UserRecord on_disk = read_record_at(db, static_cast<unsigned>(m));
            EXPECT_EQ(field_text(on_disk.name), "User " + std::to_string(m)) << c.records_now;
            EXPECT_EQ(field_text(on_disk.city), m == c.n ? "Moved" : "") << c.records_now;
        }
        EXPECT_EQ(read_file(db).size(), static_cast<size_t>(c.records_now) * 1024);
        dos_close(h);
        // The handle was closed just above; without this TearDown would close the last row's
        // handle again.
        prog->store.db_handle = -1;
    }
}

TEST_F(RecordStore, ARecordCutOffSinceTheFileWasMeasuredIsNotTakenFromElsewhere) {
    write_user_file(db, numbered_records(10));
    int h = open_db();
    ASSERT_GE(h, 0);
    // Fills the buffer with a known record, so that the check at the end can tell that the failed
    // read left it alone.
    read_record(*prog, h, 7);
    // Cut to 2 records the seek from the old end fails outright: record 6 is past the end and
    // cannot be read, rather than some other record being taken for it.
    write_user_file(db, numbered_records(2));
    // From the old end, record 6 is at -5 * 1024, which in a file of 2048 bytes is before the
    // start. The run has to end with the read error code 2, unlike a seek on a bad handle, which
    // is skipped.
    EXPECT_EQ(exit_code_of([&] { read_record(*prog, h, 6); }), 2);
    EXPECT_EQ(field_text(prog->store.record_buffer.name), "User 7");
}

TEST_F(RecordStore, EveryByteSurvivesARoundTrip) {
    UserRecord r;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&r);
    // The pattern gives neighbouring bytes different values and repeats only after 256 bytes, so
    // data that is shifted, cut short or left at zero does not compare equal.
    for (size_t i = 0; i < sizeof r; i++)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    // Values that need no fix-up, so the record must come back byte for byte.
    r.calls = 300;
    r.birth_year = 1961;
    r.flags2 = FLAG2_QUICK_MENU | 0x8000;
    r.menu = 4340;
    std::memcpy(r.signature, "OPUS", 4);

    write_user_file(db, numbered_records(3));
    int h = open_db();
    ASSERT_GE(h, 0);
    // Goes through the spare buffer on the way out and record_buffer on the way back, so both
    // paths have to keep the bytes.
    prog->store.spare_record = r;
    write_spare_record(*prog, h, 2);
    EXPECT_EQ(read_file(db).substr(1024, 1024), record_bytes(r));

    // Cleared first, so that the bytes compared must have come from the file.
    prog->store.record_buffer = {};
    read_record(*prog, h, 2);
    EXPECT_EQ(record_bytes(prog->store.record_buffer), record_bytes(r));
    EXPECT_FALSE(prog->store.record_dirty);
    // Without the flag the write would be skipped, as the record read needed no change. The buffer
    // came from record 2, so writing it to record 3 replaces that record whole and merges nothing.
    prog->store.record_dirty = true;
    write_record(*prog, h, 3);
    EXPECT_EQ(read_file(db).substr(2048, 1024), record_bytes(r));
    EXPECT_EQ(field_text(read_record_at(db, 1).name), "User 1");
}

TEST_F(RecordStore, ReadingFixesTheRecordAndMarksItChangedOnce) {
    UserRecord old = make_record("Old Timer", 77);
    // Three values that reading repairs: calls 0 becomes 1, the two-digit year 85 becomes 1900 +
    // 85 = 1985, and the signature "SUPO" becomes "OPUS".
    old.calls = 0;
    old.birth_year = 85;
    std::memcpy(old.signature, "SUPO", 4);
    write_user_file(db, {old});
    int h = open_db();
    ASSERT_GE(h, 0);

    read_record(*prog, h, 1);
    // A reference to the live buffer and not a copy, so it is only good for these checks before
    // the next transfer.
    const UserRecord &r = prog->store.record_buffer;
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.birth_year, 1985);
    EXPECT_EQ(std::string(r.signature, 4), "OPUS");
    EXPECT_TRUE(prog->store.record_dirty);
    EXPECT_EQ(read_record_at(db, 1).calls, 0); // reading alone changes nothing on disk

    write_record(*prog, h, 1);
    EXPECT_FALSE(prog->store.record_dirty);
    UserRecord on_disk = read_record_at(db, 1);
    EXPECT_EQ(on_disk.calls, 1);
    EXPECT_EQ(on_disk.birth_year, 1985);
    EXPECT_EQ(std::string(on_disk.signature, 4), "OPUS");

    // The repaired values are on disk now, so a second read finds nothing to fix and the flag
    // stays clear.
    read_record(*prog, h, 1);
    EXPECT_FALSE(prog->store.record_dirty);
}

TEST_F(RecordStore, WriteRecordFollowsTheDirtyRules) {
    // A write happens when the record is marked changed or when its calls are 0, which the write
    // itself raises to 1. The signature neither causes a write nor is repaired by one: "SUPO" goes
    // to disk as it stands. For rows that write nothing, the last two columns are not looked at.
    struct Case {
        const char *what;
        bool dirty;
        uint16_t calls;
        const char *signature;
        bool want_written;
        uint16_t want_calls;
        const char *want_signature;
    } cases[] = {
        {"unchanged record", false, 4, "OPUS", false, 0, ""},
        {"changed record", true, 4, "OPUS", true, 4, "OPUS"},
        {"calls set to 0 by an editor", true, 0, "OPUS", true, 1, "OPUS"},
        {"calls 0 without a change", false, 0, "OPUS", true, 1, "OPUS"},
        {"signature is not fixed on write", true, 4, "SUPO", true, 4, "SUPO"},
        {"signature alone is no change", false, 4, "SUPO", false, 0, ""},
    };
    for (const Case &c : cases) {
        write_user_file(db, numbered_records(2));
        int h = open_db();
        ASSERT_GE(h, 0);
        // Has to come before the other writer's change, because the write-back compares the disk
        // with what was read here.
        read_record(*prog, h, 2);
        // Someone else changes the record on disk: a skipped write leaves that change.
        UserRecord theirs = make_record("Theirs", 5);
        write_user_file(db, {make_record("User 1", 1001), theirs});
        UserRecord &r = prog->store.record_buffer;
        r.calls = c.calls;
        std::memcpy(r.signature, c.signature, 4);
        // Set after the edits, so that the row decides the flag and not the read.
        prog->store.record_dirty = c.dirty;
        write_record(*prog, h, 2);
        UserRecord on_disk = read_record_at(db, 2);
        // The flag is clear afterwards on both paths, the skipped write included.
        EXPECT_FALSE(prog->store.record_dirty) << c.what;
        if (c.want_written) {
            // The other writer's name stays: a write-back merges over what it wrote.
            EXPECT_EQ(field_text(on_disk.name), "Theirs") << c.what;
            EXPECT_EQ(on_disk.calls, c.want_calls) << c.what;
            EXPECT_EQ(std::string(on_disk.signature, 4), c.want_signature) << c.what;
        } else {
            // The whole record is compared, so even a write that changed one byte would be seen.
            EXPECT_EQ(record_bytes(on_disk), record_bytes(theirs)) << c.what;
        }
        dos_close(h);
        prog->store.db_handle = -1;
    }
}

TEST_F(RecordStore, EveryTransferGivesATimeSliceAndASkippedWriteNone) {
    write_user_file(db, numbered_records(3));
    int h = open_db();
    ASSERT_GE(h, 0);
    // A long period: each call of release_time_slice counts the period down by one.
    release_time_slice(*prog, 1000);
    // Taken after the first call, which sets up the period; the checks below count down from this
    // value.
    uint16_t left = prog->keys.timeslice_counter;
    read_record(*prog, h, 1);
    EXPECT_EQ(prog->keys.timeslice_counter, left - 1);
    write_record(*prog, h, 1); // unchanged: no write, no slice
    EXPECT_EQ(prog->keys.timeslice_counter, left - 1);
    prog->store.record_dirty = true;
    write_record(*prog, h, 1);
    // The write-back of a changed record costs one slice, although it also has to look at the
    // record on disk to merge.
    EXPECT_EQ(prog->keys.timeslice_counter, left - 2);
    read_spare_record(*prog, h, 3);
    write_spare_record(*prog, h, 2);
    // Two more for the spare read and the spare write: 1 + 1 + 2 = 4 in all.
    EXPECT_EQ(prog->keys.timeslice_counter, left - 4);
    EXPECT_EQ(user_online_check(*prog), 1); // the online check is no transfer
    EXPECT_EQ(prog->keys.timeslice_counter, left - 4);
}

TEST_F(RecordStore, SpareRecordTransfersLeaveTheDirtyFlagAlone) {
    UserRecord old = make_record("Spare", 9);
    old.calls = 0;
    old.birth_year = 12;
    std::memcpy(old.signature, "SUPO", 4);
    write_user_file(db, {old, make_record("Other", 10)});
    int h = open_db();
    ASSERT_GE(h, 0);
    // Tried with both values, because a read that cleared the flag would pass with false and one
    // that set it would pass with true. The fix-ups are applied to the spare record all the same:
    // calls 0 to 1 and year 12 to 1912.
    for (bool dirty : {false, true}) {
        prog->store.record_dirty = dirty;
        read_spare_record(*prog, h, 1);
        EXPECT_EQ(prog->store.record_dirty, dirty);
        const UserRecord &s = prog->store.spare_record;
        EXPECT_EQ(field_text(s.name), "Spare");
        EXPECT_EQ(s.calls, 1);
        EXPECT_EQ(s.birth_year, 1912);
        EXPECT_EQ(std::string(s.signature, 4), "OPUS");
    }

    // The write always writes and applies the first three fix-ups only.
    UserRecord mine = make_record("Written", 11);
    mine.calls = 0;
    mine.birth_year = 40;
    std::memcpy(mine.signature, "SUPO", 4);
    prog->store.spare_record = mine;
    // The write repairs calls and the year 40 without this flag being set. It belongs to
    // record_buffer, so work on the spare record must not make the edited record look changed.
    prog->store.record_dirty = false;
    write_spare_record(*prog, h, 2);
    EXPECT_FALSE(prog->store.record_dirty);
    UserRecord on_disk = read_record_at(db, 2);
    EXPECT_EQ(field_text(on_disk.name), "Written");
    EXPECT_EQ(on_disk.calls, 1);
    EXPECT_EQ(on_disk.birth_year, 1940);
    EXPECT_EQ(std::string(on_disk.signature, 4), "SUPO");

    // Unchanged, it is written all the same.
    write_user_file(db, {old, make_record("Other", 10)});
    prog->store.record_dirty = true;
    write_spare_record(*prog, h, 2);
    EXPECT_TRUE(prog->store.record_dirty);
    EXPECT_EQ(field_text(read_record_at(db, 2).name), "Written");
}

TEST_F(RecordStore, ThePartialRecordAtTheEndIsNeitherCountedNorOverwritten) {
    // The file is 1024 + 1023 = 2047 bytes long, one byte short of two records. The extra bytes
    // are filled with 0xEE, which the check below looks for.
    write_user_file(db, numbered_records(1), 1023);
    int h = open_db();
    ASSERT_GE(h, 0);
    EXPECT_EQ(prog->store.record_count, 1);
    read_record(*prog, h, 1);
    prog->store.record_dirty = true;
    set_field_text(prog->store.record_buffer.city, "Kept apart");
    write_record(*prog, h, 1);
    std::string bytes = read_file(db);
    ASSERT_EQ(bytes.size(), 2047u);
    // The tail has to come through a write of the record just before it unchanged.
    EXPECT_EQ(bytes.substr(1024), std::string(1023, '\xEE'));
    EXPECT_EQ(field_text(read_record_at(db, 1).city), "Kept apart");

    // The partial record cannot be read: the run ends with code 2, the database closed.
    UserRecord before = prog->store.record_buffer;
    EXPECT_EQ(exit_code_of([&] { read_record(*prog, h, 2); }), 2);
    EXPECT_EQ(prog->store.db_handle, -1);
    // A short read must not leave part of a record in the buffer: 1023 bytes were there to be
    // read, yet the buffer is as it was.
    EXPECT_EQ(record_bytes(prog->store.record_buffer), record_bytes(before));
}

TEST_F(RecordStore, RecordZeroAndFailedTransfersEndTheRun) {
    // Failed reads end with code 2 and failed writes with code 3, for record_buffer and the spare
    // record alike. Record numbers start at 1, so 0 is refused. With 2 records in the file,
    // reading 3 or 4 finds nothing.
    struct Case {
        const char *what;
        int mode;
        int op; // 0 read, 1 write, 2 spare read, 3 spare write
        uint16_t n;
        int want_code;
    } cases[] = {
        {"read record 0", SHARED_RW, 0, 0, 2},
        {"write record 0", SHARED_RW, 1, 0, 3},
        {"spare read record 0", SHARED_RW, 2, 0, 2},
        {"spare write record 0", SHARED_RW, 3, 0, 3},
        {"read past the end", SHARED_RW, 0, 3, 2},
        {"spare read past the end", SHARED_RW, 2, 4, 2},
        {"write to a read-only handle", DOS_BINARY | DOS_READ | DOS_DENY_NONE, 1, 1, 3},
        {"spare write to a read-only handle", DOS_BINARY | DOS_READ | DOS_DENY_NONE, 3, 2, 3},
    };
    for (const Case &c : cases) {
        auto p = make_program();
        write_user_file(db, numbered_records(2));
        // The exit code 0 makes a failed open return -1, which the next line catches, so that it
        // can't be mistaken for the code expected from the transfer.
        int h = open_with_retry(*p, db.c_str(), c.mode, PERM_RW, 1, 0, true);
        ASSERT_GE(h, 0);
        // Without this the write_record rows would skip the write and never reach the error.
        p->store.record_dirty = true;
        int code = exit_code_of([&] {
            switch (c.op) {
            case 0:
                read_record(*p, h, c.n);
                break;
            case 1:
                write_record(*p, h, c.n);
                break;
            case 2:
                read_spare_record(*p, h, c.n);
                break;
            default:
                write_spare_record(*p, h, c.n);
                break;
            }
        });
        EXPECT_EQ(code, c.want_code) << c.what;
        EXPECT_EQ(p->store.db_handle, -1) << c.what; // closed before the end
        // The file must still hold both records byte for byte, so a transfer that fails has
        // written nothing first.
        EXPECT_EQ(read_file(db),
                  record_bytes(numbered_records(2)[0]) + record_bytes(numbered_records(2)[1]))
            << c.what;
    }
}

TEST_F(RecordStore, AFailedSeekSkipsTheTransferAndGoesOn) {
    // A number that belongs to no open file, so the seek itself fails before any byte is moved.
    const int bad_handle = 1000;
    UserRecord mine = make_record("Mine", 3);
    prog->store.record_buffer = mine;
    prog->store.record_dirty = true;
    // -1 means that the call returned. A failed seek is passed over, while a failed transfer after
    // a good seek ends the run.
    EXPECT_EQ(exit_code_of([&] { read_record(*prog, bad_handle, 2); }), -1);
    EXPECT_EQ(record_bytes(prog->store.record_buffer), record_bytes(mine));
    EXPECT_TRUE(prog->store.record_dirty);
    EXPECT_EQ(exit_code_of([&] { write_record(*prog, bad_handle, 2); }), -1);
    EXPECT_TRUE(prog->store.record_dirty); // not written, so still changed
    prog->store.spare_record = mine;
    EXPECT_EQ(exit_code_of([&] { read_spare_record(*prog, bad_handle, 1); }), -1);
    EXPECT_EQ(exit_code_of([&] { write_spare_record(*prog, bad_handle, 1); }), -1);
    EXPECT_EQ(record_bytes(prog->store.spare_record), record_bytes(mine));
}

TEST_F(RecordStore, OpeningOnAnUnmappedDriveNamesItsVariable) {
    // Takes the variable away for this test, so that a drive mapping in the developer's own
    // environment can't change the result.
    ScopedEnv q("DARO_DRIVE_Q", nullptr);
    prog->frame.run_flags |= RUN_EXPIRE_REQUESTED; // plain lines
    const std::string note = "Drive Q: is not mapped: set DARO_DRIVE_Q to its folder\n";
    std::string out = run_captured([&] {
        // With exit code 0 the caller gets -1 after the message and the note on the drive.
        EXPECT_EQ(open_with_retry(*prog, "Q:\\OPUS\\OPUS.PRM", SHARED_RW, 0, 2, 0, false), -1);
    });
    EXPECT_EQ(out, "\nCould NOT Open Q:\\OPUS\\OPUS.PRM \n" + note);
    std::optional<ProgramExit> exit;
    out = run_captured(
        [&] { open_with_retry(*prog, "Q:\\USER.DAT", SHARED_RW, PERM_RW, 3, 5, true); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 5);
    // Finding the text at position 0 means that the output starts with it. With an exit code the
    // same two lines come first and the error line follows them; the rest of that line is left
    // open.
    EXPECT_EQ(out.find("\nCould NOT Open Q:\\USER.DAT \n" + note + "Error: Opening "), 0u) << out;
}

TEST_F(RecordStore, OpeningFailsOnMissingFilesAndCreatesOnRequest) {
    std::string missing = dir.file("NOSUCH.DAT");
    // The last number before the flag decides how a failure ends: 0 returns -1 and 5 ends the run
    // with code 5. In neither case is the file made.
    EXPECT_EQ(open_with_retry(*prog, missing.c_str(), SHARED_RW, PERM_RW, 3, 0, false), -1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(exit_code_of(
                  [&] { open_with_retry(*prog, missing.c_str(), SHARED_RW, PERM_RW, 3, 5, true); }),
              5);

    // A failed counting open leaves no database and no records.
    prog->store.record_count = 12;
    EXPECT_EQ(open_with_retry(*prog, missing.c_str(), SHARED_RW, PERM_RW, 3, 0, true), -1);
    EXPECT_EQ(prog->store.record_count, 0);
    EXPECT_EQ(prog->store.db_handle, -1);
    EXPECT_FALSE(prog->store.index_needed);

    // DOS_CREATE lets the open go ahead although the file doesn't exist, and PERM_RW gives the new
    // file its permissions.
    int h = open_with_retry(*prog, missing.c_str(), SHARED_RW | DOS_CREATE, PERM_RW, 3, 0, false);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(missing));
    dos_close(h);
}

TEST_F(RecordStore, DeviceNamesSkipTheExistenceTestOnlyAsAWholePath) {
    // The device is known by its name in any mix of case, and opens although no such file is in
    // the folder.
    for (const char *name : {"nul", "NUL", "Nul"}) {
        int h = open_with_retry(*prog, name, DOS_BINARY | DOS_READ | DOS_DENY_NONE, 0, 1, 0, false);
        EXPECT_GE(h, 0) << name;
        if (h >= 0) dos_close(h);
    }
    // The same name at the end of a path is an ordinary file name, so the missing file is reported
    // and not created.
    std::string in_folder = dir.file("NUL");
    EXPECT_EQ(open_with_retry(*prog, in_folder.c_str(), DOS_BINARY | DOS_READ | DOS_DENY_NONE, 0, 1,
                              0, false),
              -1);
    EXPECT_FALSE(std::filesystem::exists(in_folder));
}

TEST_F(RecordStore, DenyAllOpenFailsAfterItsRetriesWhileAnotherHandleHoldsTheFile) {
    PauseScale scale("0.1");                    // retry waits of 50 ms, message waits of 200 ms
    prog->frame.run_flags = RUN_SORT_REQUESTED; // batch: no message wait
    write_user_file(db, numbered_records(4));
    // Stands for the board, which has the database open. The sharing rules hold between two
    // handles of one process, so no second process is needed.
    int board = dos_open(db, SHARED_RW, 0);
    ASSERT_GE(board, 0);

    // Starts at 0 and not -1, so the check below can only pass if the call set it.
    int h = 0;
    double ms =
        elapsed_ms([&] { h = open_with_retry(*prog, db.c_str(), EXCLUSIVE_RW, 0, 3, 0, true); });
    EXPECT_EQ(h, -1);
    EXPECT_GE(ms, 3 * 50.0); // three attempts, each followed by a wait
    EXPECT_EQ(prog->store.record_count, 0);

    ms = elapsed_ms([&] { h = open_with_retry(*prog, db.c_str(), EXCLUSIVE_RW, 0, 0, 0, false); });
    EXPECT_EQ(h, -1);
    EXPECT_GE(ms, 50.0); // attempts below 1 count as 1

    // The same call as the first one now succeeds, so it was the other handle that stood in the
    // way.
    dos_close(board);
    h = open_with_retry(*prog, db.c_str(), EXCLUSIVE_RW, 0, 3, 0, true);
    ASSERT_GE(h, 0);
    EXPECT_EQ(prog->store.record_count, 4);
    // Now the board cannot get in.
    EXPECT_EQ(dos_open(db, SHARED_RW, 0), -1);
}

TEST_F(RecordStore, AMissingFileMakesNoAttemptButStillWaitsAfterTheMessage) {
    PauseScale scale("0.1");
    std::string missing = dir.file("GONE.DAT");
    prog->frame.run_flags = RUN_SORT_REQUESTED; // batch: the message wait is skipped
    double ms = elapsed_ms(
        [&] { EXPECT_EQ(open_with_retry(*prog, missing.c_str(), SHARED_RW, 0, 3, 0, false), -1); });
    // The existence test comes first, so a missing file costs no attempt; one retry wait alone
    // would take 50 ms.
    EXPECT_LT(ms, 50.0); // not even one retry wait

    // With no batch flag the message wait applies. 2 seconds times 0.1 gives the 200 ms checked
    // below.
    prog->frame.run_flags = 0;
    ms = elapsed_ms(
        [&] { EXPECT_EQ(open_with_retry(*prog, missing.c_str(), SHARED_RW, 0, 3, 0, false), -1); });
    EXPECT_GE(ms, 200.0); // the 2-second wait after the message
}

// The online checks read status files: these tests build small status folders.
class OnlineCheck : public RecordStore {
  protected:
    void SetUp() override {
        RecordStore::SetUp();
        prog->store.record_buffer = make_record("Jane Doe", 4242);
        // An unchanged record passes the check without a look at the status folder, so the tests
        // below need the flag set.
        prog->store.record_dirty = true;
    }
    // Output of f on standard output (where messages go in batch mode).
    template <typename F>
    std::string output_of(F f) {
        // The flags are put back afterwards, so a test can go on in the mode it was in. The flag
        // is added to those already set and does not replace them.
        uint16_t saved = prog->frame.run_flags;
        prog->frame.run_flags |= RUN_EXPIRE_REQUESTED;
        testing::internal::CaptureStdout();
        f();
        // Moves text still held in stdio's buffer to the captured stream before that is read.
        std::fflush(stdout);
        prog->frame.run_flags = saved;
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(OnlineCheck, NothingToWriteOrNobodyOnlineAllowsTheWrite) {
    prog->store.record_dirty = false;
    // The same user is online here, so an answer of 1 can only come from the clear flag.
    put_user_online(status, 1, prog->store.record_buffer);
    EXPECT_EQ(user_online_check(*prog), 1); // unchanged records are never checked

    prog->store.record_dirty = true;
    std::filesystem::remove_all(status);
    EXPECT_EQ(user_online_check(*prog), 1); // no status folder: nobody online
    EXPECT_EQ(any_user_online(*prog), 0);

    std::filesystem::create_directory(status);
    write_last_user(status, 3, prog->store.record_buffer); // no marker: not online
    EXPECT_EQ(user_online_check(*prog), 1);
    EXPECT_EQ(any_user_online(*prog), 0);
    EXPECT_TRUE(prog->store.record_dirty);
}

TEST_F(OnlineCheck, OtherUsersOnlineAllowTheWrite) {
    put_user_online(status, 1, make_record("John Roe", 1));
    put_user_online(status, 7, make_record("Ann Poe", 2));
    EXPECT_EQ(user_online_check(*prog), 1);
    EXPECT_TRUE(prog->store.record_dirty);
    // The check reads status records into spare_record, so whatever a caller kept there is gone
    // after it.
    EXPECT_EQ(prog->store.spare_record.user_id, 2u); // the last status record read
}

TEST_F(OnlineCheck, TheSameUserOnlineDropsTheChanges) {
    put_user_online(status, 1, make_record("John Roe", 1));
    // Same ID, other name: the match goes by user ID. The message takes its name from
    // record_buffer, hence "Jane Doe" without the addition.
    UserRecord same = make_record("Jane Doe (other copy)", 4242);
    put_user_online(status, 7, same);
    std::string out = output_of([&] { EXPECT_EQ(user_online_check(*prog), 0); });
    EXPECT_NE(out.find("Changes Ignored!  Jane Doe Online on Task 7."), std::string::npos) << out;
    // A refusal because the user is online also clears the flag, which is how it differs from the
    // refusals where a status file could not be read.
    EXPECT_FALSE(prog->store.record_dirty);
    EXPECT_EQ(record_bytes(prog->store.spare_record), record_bytes(same));
    // With the changes dropped there is nothing left to refuse.
    EXPECT_EQ(user_online_check(*prog), 1);
}

// The name in "Changes Ignored!" comes from the record: its control sequences are glyphs on
// the screen and in a batch run's output, and never reach the terminal as controls.
TEST_F(OnlineCheck, ANameWithControlSequencesIsShownAsGlyphs) {
    for (const ControlText &t : control_texts()) {
        SCOPED_TRACE(t.kind);
        prog->store.record_buffer = make_record(t.bytes, 4242);
        put_user_online(status, 7, make_record("Other Copy", 4242));
        std::string message = "Changes Ignored!  " + t.bytes + " Online on Task 7.";

        ScreenCapture terminal;
        attach_screen_capture(*prog, terminal);
        // Brings the screen to a known state and flushes it before the message, so that what the
        // message does can be told apart.
        clear_screen(*prog);
        screen_flush(*prog);
        clear_status_line(*prog);
        prog->store.record_dirty = true;
        EXPECT_EQ(user_online_check(*prog), 0);
        screen_flush(*prog);
        // The screen's cells keep the raw bytes of the name; they are turned into glyphs on the
        // way to the terminal. The message has to be in column 1 of row 25.
        EXPECT_EQ(screen_text_at(*prog, 1, 25, static_cast<int>(message.size())), message);
        EXPECT_EQ(screen_text_at(*prog, 1, 1, 1), " ") << "the screen was never erased";
        EXPECT_EQ(terminal_drew_only_glyphs(terminal.bytes, prog->screen.text), "");
        // The capture is a local of this loop body, so the renderer must let go of it before it is
        // destroyed. The batch output below does not go through it.
        prog->screen.renderer.sink = nullptr;

        // The refusal above cleared the flag; without this the second check would return 1 and
        // print nothing.
        prog->store.record_dirty = true;
        std::string out = output_of([&] { EXPECT_EQ(user_online_check(*prog), 0); });
        std::string plain = "Changes Ignored!  " + glyph_utf8(t.bytes) + " Online on Task 7.";
        EXPECT_NE(out.find(plain), std::string::npos) << out;
    }
}

// A file name that cannot be opened is shown as glyphs, whatever it holds.
TEST_F(OnlineCheck, AFileNameWithControlSequencesIsShownAsGlyphs) {
    for (const ControlText &t : control_texts()) {
        SCOPED_TRACE(t.kind);
        std::string name = dir.file(t.bytes + ".DAT"); // never created
        std::string out = output_of([&] {
            EXPECT_EQ(open_with_retry(*prog, name.c_str(), SHARED_RW, 0, 1, 0, false), -1);
        });
        // The whole output is compared, so one raw control byte next to the glyphs would fail. The
        // name can't be opened, so the -1 is expected with each text.
        EXPECT_EQ(out, "\nCould NOT Open " + glyph_utf8(name) + " ");
    }
}

TEST_F(OnlineCheck, AMissingLastUserFileRefusesTheWrite) {
    put_user_online(status, 1, make_record("John Roe", 1));
    // A marker with no last-user file: someone is on task 7, but nobody can say who. The known
    // other user on task 1 does not make up for that.
    write_active_marker(status, 7);
    std::string out = output_of([&] { EXPECT_EQ(user_online_check(*prog), 0); });
    EXPECT_NE(out.find(status + "LASTUS07.DAT Doesn't Exist"), std::string::npos) << out;
    EXPECT_TRUE(prog->store.record_dirty); // not dropped: the check could not tell
}

TEST_F(OnlineCheck, AShortLastUserFileRefusesTheWrite) {
    write_active_marker(status, 2);
    // One byte short of a record. The user ID would match, but a short file is not used: the
    // answer is a reading error and the changes are kept, not dropped.
    write_last_user_bytes(status, 2, record_bytes(prog->store.record_buffer).substr(0, 1023));
    std::string out = output_of([&] { EXPECT_EQ(user_online_check(*prog), 0); });
    EXPECT_NE(out.find("Error: Reading " + status + "LASTUS02.DAT"), std::string::npos) << out;
    EXPECT_TRUE(prog->store.record_dirty);

    // An empty file is refused in the same way. The flag is still set from the check before, so
    // this one does look.
    write_last_user_bytes(status, 2, "");
    EXPECT_EQ(user_online_check(*prog), 0);
}

TEST_F(OnlineCheck, ALastUserFileTheBoardHoldsExclusivelyRefusesTheWrite) {
    put_user_online(status, 4, make_record("John Roe", 1));
    // While this handle is open the check can't open the file, and it refuses the write because
    // the user could be the same one.
    int board = dos_open(status + "LASTUS04.DAT", EXCLUSIVE_RW, 0);
    ASSERT_GE(board, 0);
    std::string out = output_of([&] { EXPECT_EQ(user_online_check(*prog), 0); });
    EXPECT_NE(out.find("Could NOT Open " + status + "LASTUS04.DAT "), std::string::npos) << out;
    EXPECT_TRUE(prog->store.record_dirty);
    dos_close(board);
    // Once the file can be read it shows user ID 1, not 4242, and the kept changes may be written.
    EXPECT_EQ(user_online_check(*prog), 1);
}

TEST_F(OnlineCheck, TheSeventeenthTaskIsNotChecked) {
    for (int task = 1; task <= 16; task++)
        put_user_online(status, task, make_record("Someone", 100 + task));
    // The matching user is behind 16 others, and the check stops after 16 tasks, so it is not
    // seen.
    put_user_online(status, 17, prog->store.record_buffer);
    EXPECT_EQ(user_online_check(*prog), 1);
    EXPECT_TRUE(prog->store.record_dirty);

    std::filesystem::remove(status + "ACTIVE01.DAT"); // now task 17 is among the first 16
    EXPECT_EQ(user_online_check(*prog), 0);
    EXPECT_FALSE(prog->store.record_dirty);
}

TEST_F(OnlineCheck, StatusFilesAreFoundWhateverTheirCase) {
    write_file(status + "active05.dat", "");
    write_file(status + "lastus05.dat", record_bytes(prog->store.record_buffer));
    EXPECT_EQ(user_online_check(*prog), 0);
    EXPECT_FALSE(prog->store.record_dirty);
    // The test for anybody online finds the lower-case names as well. It answers 14 when someone
    // is online and 0 when nobody is.
    EXPECT_EQ(any_user_online(*prog), 14);
}

TEST_F(OnlineCheck, AnyUserOnlineNeedsAMarkerWithItsLastUserFile) {
    EXPECT_EQ(any_user_online(*prog), 0);
    EXPECT_FALSE(someone_online(*prog));
    write_active_marker(status, 3);
    write_active_marker(status, 4);
    EXPECT_EQ(any_user_online(*prog), 0); // markers alone
    EXPECT_FALSE(someone_online(*prog));
    // Task 4 now has both files, which is enough, although task 3 still has a marker alone.
    write_last_user(status, 4, make_record("John Roe", 1));
    EXPECT_EQ(any_user_online(*prog), 14);
    // The same test without the report, in a batch sort too, where the report ends the run.
    prog->frame.run_flags = RUN_SORT_REQUESTED;
    // With this flag any_user_online would end the run, so -1 here shows that someone_online only
    // answers.
    EXPECT_EQ(exit_code_of([&] { EXPECT_TRUE(someone_online(*prog)); }), -1);
    prog->frame.run_flags = 0;
    // Even a short last-user file counts: only its existence is tested.
    std::filesystem::remove(status + "LASTUS04.DAT");
    // Now task 3 is the complete pair, with a file of a single byte.
    write_last_user_bytes(status, 3, "x");
    EXPECT_EQ(any_user_online(*prog), 14);
}

TEST_F(OnlineCheck, AnyUserOnlineEndsABatchZapOrSort) {
    put_user_online(status, 1, make_record("John Roe", 1));
    // With someone online, a zap or a sort asked for in the run flags ends the run with code 8,
    // also when expiry is asked for as well. Expiry alone, or no flag, gets 14 back.
    struct Case {
        uint16_t run_flags;
        int want_exit; // -1: returns 14
    } cases[] = {
        {0, -1},
        {RUN_ZAP_REQUESTED, 8},
        {RUN_SORT_REQUESTED, 8},
        {RUN_EXPIRE_REQUESTED | RUN_ZAP_REQUESTED, 8},
        {RUN_EXPIRE_REQUESTED, -1},
    };
    for (const Case &c : cases) {
        prog->frame.run_flags = c.run_flags;
        // Starts at 0, so the 14 checked below must have come from the call.
        int result = 0;
        int code = exit_code_of([&] { result = any_user_online(*prog); });
        EXPECT_EQ(code, c.want_exit) << c.run_flags;
        if (c.want_exit == -1) {
            EXPECT_EQ(result, 14) << c.run_flags;
        }
    }
}

TEST_F(OnlineCheck, TheSixtyFifthMarkerIsIgnoredByAnyUserOnline) {
    // Tasks 0 to 64 make 65 markers. The check looks at the first 64, so the last-user file of
    // task 64 does not count, while that of task 63, the 64th marker, does.
    for (int task = 0; task <= 64; task++)
        write_active_marker(status, task);
    write_last_user(status, 64, make_record("John Roe", 1));
    EXPECT_EQ(any_user_online(*prog), 0);
    write_last_user(status, 63, make_record("Ann Poe", 2));
    EXPECT_EQ(any_user_online(*prog), 14);
}

// What the board writes into a record while the operator edits it, what the operator changes,
// and what the record must hold after the write-back.
struct BoardChangeCase {
    const char *what;
    void (*board)(UserRecord &);     // the board's write, on disk, after the editor's read
    void (*operator_)(UserRecord &); // the operator's edit of record_buffer
    void (*expect)(UserRecord &);    // applied to the record as first written: the result
    const char *note;                // fields named in the message, "" for none
};

// Each row is a merge of three versions: the record as read, as the board left it and as the
// operator left it. A field changed on one side takes that side's value. If both sides changed it
// to different values, the operator's wins and the field is named. In flag words the bits are
// merged one by one. A bit changed by both has the same new value on both sides, so it is no
// conflict and is flipped once, as the row with keys ^= 4 checks.
const BoardChangeCase board_change_cases[] = {
    {"board wrote nothing: the operator's record as it is", [](UserRecord &) {},
     [](UserRecord &r) { set_field_text(r.comment, "Paid up"); },
     [](UserRecord &r) { set_field_text(r.comment, "Paid up"); }, ""},
    {"a caller's counters and the operator's comment both survive",
     [](UserRecord &r) {
         r.calls = 42;
         r.last_call = 1700000000;
         r.msgs_read += 7;
     },
     [](UserRecord &r) { set_field_text(r.comment, "Paid up"); },
     [](UserRecord &r) {
         set_field_text(r.comment, "Paid up");
         r.calls = 42;
         r.last_call = 1700000000;
         r.msgs_read += 7;
     },
     ""},
    {"both changed calls: the operator's value, and the field is named",
     [](UserRecord &r) {
         r.calls = 42;
         r.last_call = 1700000000;
     },
     [](UserRecord &r) { r.calls = 9; },
     [](UserRecord &r) {
         // The board's 42 gives way to the operator's 9, but last_call was changed by the board
         // alone and is kept. The merge goes by field, not by record.
         r.calls = 9;
         r.last_call = 1700000000;
     },
     "calls"},
    {"both wrote the same value: no conflict", [](UserRecord &r) { r.calls = 42; },
     [](UserRecord &r) { r.calls = 42; }, [](UserRecord &r) { r.calls = 42; }, ""},
    {"flag words merge bit by bit", [](UserRecord &r) { r.flags |= FLAG_HIDE_CITY; },
     [](UserRecord &r) { r.flags |= FLAG_HIDE_NAME; },
     [](UserRecord &r) { r.flags |= FLAG_HIDE_CITY | FLAG_HIDE_NAME; }, ""},
    {"the same key bit set on both sides, and one more by the operator",
     [](UserRecord &r) { r.keys |= 1u; }, [](UserRecord &r) { r.keys |= 3u; },
     [](UserRecord &r) { r.keys |= 3u; }, ""},
    {"one bit each way of the same word", [](UserRecord &r) { r.keys ^= 4u; },
     [](UserRecord &r) { r.keys ^= 4u; }, [](UserRecord &r) { r.keys ^= 4u; }, ""},
    {"reserved bytes the board wrote are kept", [](UserRecord &r) { r.reserved_304[10] = 0x5A; },
     [](UserRecord &r) { set_field_text(r.city, "Tampa, FL"); },
     [](UserRecord &r) {
         // The merge covers bytes without a meaning of their own too, so writing the operator's
         // record does not undo what the board put there.
         r.reserved_304[10] = 0x5A;
         set_field_text(r.city, "Tampa, FL");
     },
     ""},
    {"several fields both changed are all named",
     [](UserRecord &r) {
         r.privilege = PRIV_TWIT;
         set_field_text(r.city, "Boston, MA");
     },
     [](UserRecord &r) {
         r.privilege = PRIV_CLERK;
         set_field_text(r.city, "Tampa, FL");
     },
     [](UserRecord &r) {
         // Both values are the operator's. The note lists the fields with a comma and a space
         // between them, city first although the row sets privilege first.
         r.privilege = PRIV_CLERK;
         set_field_text(r.city, "Tampa, FL");
     },
     "city, privilege"},
};

TEST_F(RecordStore, WriteBackKeepsWhatTheBoardWroteMeanwhile) {
    for (const BoardChangeCase &c : board_change_cases) {
        SCOPED_TRACE(c.what);
        std::vector<UserRecord> records = numbered_records(3);
        write_user_file(db, records);
        ASSERT_GE(open_db(), 0);
        // This read fixes the version both sides are compared with, so it must come before the
        // board's change.
        read_record(*prog, prog->store.db_handle, 2);
        UserRecord on_disk = read_record_at(db, 2);
        c.board(on_disk);
        write_user_file(db, {records[0], on_disk, records[2]});
        c.operator_(prog->store.record_buffer);
        prog->store.record_dirty = true;
        write_record(*prog, prog->store.db_handle, 2);
        // The expected record is built from the record as first written, so a field the row does
        // not mention must be unchanged.
        UserRecord expected = records[1];
        c.expect(expected);
        EXPECT_EQ(record_bytes(read_record_at(db, 2)), record_bytes(expected));
        EXPECT_EQ(record_bytes(prog->store.record_buffer), record_bytes(expected))
            << "the screen shows what was written";
        // The rows share one Program, and a row that expects "" follows one that expects "calls",
        // so an old note must not stay behind.
        EXPECT_EQ(prog->store.board_changed_note, c.note);
        EXPECT_EQ(record_bytes(read_record_at(db, 1)), record_bytes(records[0]));
        EXPECT_EQ(record_bytes(read_record_at(db, 3)), record_bytes(records[2]));
        dos_close(prog->store.db_handle);
        prog->store.db_handle = -1;
    }
}

// A fix-up that reading applied is the operator's change: the board's raw value loses to it.
TEST_F(RecordStore, FixUpsCountAsTheOperatorsChange) {
    std::vector<UserRecord> records = numbered_records(2);
    // The record is raw 0 on disk, 1 in the buffer after the fix-up, and 5 once the board has
    // written. The comparison has to use the raw 0: measured against the repaired 1, the operator
    // would seem to have changed nothing and the board's 5 would win.
    records[1].calls = 0; // read as 1
    write_user_file(db, records);
    ASSERT_GE(open_db(), 0);
    read_record(*prog, prog->store.db_handle, 2);
    ASSERT_TRUE(prog->store.record_dirty);
    UserRecord on_disk = records[1];
    on_disk.calls = 5;
    on_disk.time_today = 33;
    write_user_file(db, {records[0], on_disk});
    write_record(*prog, prog->store.db_handle, 2);
    UserRecord written = read_record_at(db, 2);
    EXPECT_EQ(written.calls, 1);
    // The board alone changed this field, so it is kept although calls went the other way.
    EXPECT_EQ(written.time_today, 33);
    EXPECT_EQ(prog->store.board_changed_note, "calls");
}

// Our own write of the record (a swap's, say) is not the board's, and neither is a record the
// buffer was not read from.
TEST_F(RecordStore, OwnWritesAndOtherRecordsMergeNothing) {
    std::vector<UserRecord> records = numbered_records(3);
    write_user_file(db, records);
    ASSERT_GE(open_db(), 0);
    read_record(*prog, prog->store.db_handle, 2);
    prog->store.spare_record = records[2];
    // Record 2 on disk now differs from what was read into the buffer. The store has to remember
    // its own write; otherwise the next write-back would take "User 3" for the board's change and
    // report a conflict.
    write_spare_record(*prog, prog->store.db_handle, 2);
    UserRecord mine = records[0];
    set_field_text(mine.comment, "moved here");
    prog->store.record_buffer = mine;
    prog->store.record_dirty = true;
    write_record(*prog, prog->store.db_handle, 2);
    EXPECT_EQ(record_bytes(read_record_at(db, 2)), record_bytes(mine));
    prog->store.record_buffer = mine;
    prog->store.record_dirty = true;
    // Record 3 differs from the buffer in its name and ID, but the buffer was not read from there,
    // so the record is replaced whole and no field is named.
    write_record(*prog, prog->store.db_handle, 3);
    EXPECT_EQ(record_bytes(read_record_at(db, 3)), record_bytes(mine));
    EXPECT_EQ(prog->store.board_changed_note, "");
}

TEST(RecordFields, NamesAreTheLayoutsAndCoverEveryByteOnce) {
    int at = 0;
    // The running sum must meet each field's offset: a gap, an overlap or a wrong size breaks the
    // chain at the next field. A sum equal to RECORD_SIZE at the end shows that no byte is left
    // out, so a merge that goes by this table misses none.
    for (const RecordField &f : record_fields) {
        EXPECT_EQ(f.offset, at) << f.name;
        at += f.size;
    }
    EXPECT_EQ(at, RECORD_SIZE);
    EXPECT_STREQ(record_fields[0].name, "name");
    // Ties the table to the struct in the middle of the record, where an error in both size and
    // offset of earlier fields would still add up.
    EXPECT_EQ(record_fields[14].offset, offsetof(UserRecord, last_call));
    EXPECT_STREQ(record_fields[14].name, "last_call");
}

} // namespace

// Bulk passes: a block read brings whole records only, a taken record is fixed up as a read
// one, and a block write puts the records at their places and nowhere else.
TEST_F(RecordStore, BlockTransfersOfBulkPasses) {
    std::vector<UserRecord> records = numbered_records(6);
    records[3].calls = 0; // record 4 needs the calls fix-up
    write_user_file(db, records, 100);
    ASSERT_GE(open_db(), 0);
    int h = prog->store.db_handle;
    UserRecord block[8];
    // Room for 8 records from record 3 on, but only 3 to 6 are whole. The 100 bytes after them are
    // not counted, and block[0] is record 3.
    EXPECT_EQ(read_record_block(*prog, h, 3, block, 8), 4) << "records 3-6; the tail is partial";
    EXPECT_EQ(record_bytes(block[1]), record_bytes(records[3])) << "no fix-up yet";
    // Copies the record into record_buffer and repairs it there. block[1] keeps its calls of 0.
    take_record(*prog, h, 4, block[1]);
    EXPECT_EQ(prog->store.record_buffer.calls, 1);
    EXPECT_TRUE(prog->store.record_dirty);
    block[0].credit = 77;
    block[1].credit = 78;
    write_record_block(*prog, h, 3, block, 2);
    // Record 4 is expected with calls still 0: neither take_record nor the block write repairs the
    // block. A bulk pass that wants the repair on disk has to use the buffer's copy.
    std::vector<UserRecord> want = records;
    want[2].credit = 77;
    want[3].credit = 78;
    for (unsigned n = 1; n <= 6; n++)
        EXPECT_EQ(record_bytes(read_record_at(db, n)), record_bytes(want[n - 1])) << n;
    // The partial tail is still there and nothing was added after it.
    EXPECT_EQ(read_file(db).size(), 6u * 1024 + 100);
}

// A deny-all counting open marks the database held exclusively (write-backs then need not
// look for the board's changes); a shared open does not.
TEST_F(RecordStore, AnExclusiveHandleIsMarked) {
    write_user_file(db, numbered_records(2));
    ASSERT_GE(open_with_retry(*prog, db.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL,
                              PERM_RW, 3, 0, true),
              0);
    EXPECT_TRUE(prog->store.db_exclusive);
    dos_close(prog->store.db_handle);
    // Opens again with the same Program, so the mark left by the exclusive open has to be cleared.
    // If it stayed, write-backs on the shared handle would not look for the board's changes.
    ASSERT_GE(open_db(), 0);
    EXPECT_FALSE(prog->store.db_exclusive);
}
