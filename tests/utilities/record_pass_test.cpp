// Block passes over a record file: positioned block writes land where their numbers say, and a
// writer for a file flushed at the end hands what it wrote to the disk as it goes.
#include "utilities/record_pass.h"

#include "platform/dos_file.h"
#include "support/db_program.h"
#include "support/editor_keys.h"
#include "support/frame_files.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int64_t KIB = 1024;

// The user IDs of records, in order.
std::vector<uint32_t> ids(const std::vector<UserRecord> &records) {
    std::vector<uint32_t> out;
    for (const UserRecord &r : records)
        out.push_back(r.user_id);
    return out;
}

// A scratch record file opened for writing, and the records queued into it.
struct PassWriterTest : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Program> prog = make_db_program(dir, {make_record("Sysop", 1)});
    std::string path = dir.path + "PASS.DAT";
    PassWriter writer;

    void SetUp() override {
        writer.handle = dos_open(path, DOS_BINARY | DOS_READ_WRITE | DOS_CREATE | DOS_DENY_ALL,
                                 DOS_PERM_READ | DOS_PERM_WRITE);
        ASSERT_GE(writer.handle, 0);
    }
    void TearDown() override { dos_close(writer.handle); }

    void queue(uint16_t n) {
        pass_queue_record(*prog, writer, n, make_record("U" + std::to_string(n), n));
    }
};

TEST_F(PassWriterTest, EarlyFlushStartsTheDiskWritesBehindThePass) {
    writer.early_flush = true;
    constexpr uint16_t COUNT = 9000; // more than one early flush of 8 MiB
    for (uint16_t n = 1; n <= COUNT; n++)
        queue(n);
    pass_flush(*prog, writer);
    // The first 8 MiB went to the disk in one step; what followed waits for the next.
    EXPECT_EQ(writer.unstarted_from, PASS_EARLY_FLUSH_BYTES);
    EXPECT_EQ(writer.unstarted_to, int64_t{COUNT} * KIB);
    pass_start_disk_writes(writer);
    EXPECT_EQ(writer.unstarted_to, writer.unstarted_from);
    ASSERT_EQ(dos_flush(writer.handle), 0);
    std::vector<UserRecord> written = read_all_records(path);
    ASSERT_EQ(written.size(), size_t{COUNT});
    for (uint16_t n = 1; n <= COUNT; n += 997)
        EXPECT_EQ(record_difference(make_record("U" + std::to_string(n), n), written[n - 1]), "")
            << n;
}

TEST_F(PassWriterTest, WritesApartStartTheRangeBeforeThem) {
    writer.early_flush = true;
    for (uint16_t n : {1, 2, 3, 40, 41})
        queue(n);
    pass_flush(*prog, writer);
    // Records 1 to 3 were handed over when 40 came, apart from them.
    EXPECT_EQ(writer.unstarted_from, 39 * KIB);
    EXPECT_EQ(writer.unstarted_to, 41 * KIB);
    queue(20); // below the range: it is started, 20 begins the next
    pass_flush(*prog, writer);
    EXPECT_EQ(writer.unstarted_from, 19 * KIB);
    EXPECT_EQ(writer.unstarted_to, 20 * KIB);
    std::vector<UserRecord> written = read_all_records(path);
    ASSERT_EQ(written.size(), 41u);
    for (uint16_t n : {1, 3, 20, 40, 41})
        EXPECT_EQ(record_difference(make_record("U" + std::to_string(n), n), written[n - 1]), "")
            << n;
    EXPECT_EQ(written[9].name[0], 0); // a gap reads as zeros
}

TEST_F(PassWriterTest, WithoutEarlyFlushNothingIsHandedOver) {
    for (uint16_t n = 1; n <= 300; n++)
        queue(n);
    pass_flush(*prog, writer);
    EXPECT_EQ(writer.written, 300u);
    EXPECT_EQ(writer.unstarted_from, 0);
    EXPECT_EQ(writer.unstarted_to, 0);
    EXPECT_EQ(read_all_records(path).size(), 300u);
}

TEST_F(PassWriterTest, RecordsQueuedInPlaceAreTakenFromTheBlockInRuns) {
    // A source file of 600 records read in place; every seventh is left out of the copy.
    std::string source = dir.path + "SOURCE.DAT";
    std::vector<UserRecord> records;
    for (uint16_t n = 1; n <= 600; n++)
        records.push_back(make_record("S" + std::to_string(n), n));
    write_user_file(source, records);
    PassReader reader;
    reader.handle = dos_open(source, DOS_BINARY | DOS_READ | DOS_DENY_NONE, 0);
    ASSERT_GE(reader.handle, 0);
    std::vector<uint32_t> expected;
    uint16_t next = 1;
    for (uint16_t n = 1; n <= 600; n++) {
        if (!pass_holds(reader, n)) pass_settle(writer); // before the block is replaced
        bool changed = true;
        UserRecord &record = pass_record_in_place(*prog, reader, n, changed);
        EXPECT_FALSE(changed) << n;
        if (n % 7 == 0) continue;
        pass_queue_in_place(*prog, writer, next++, record);
        expected.push_back(n);
        if (n == 5) {
            // Neighbours in the block wait as one run, nothing copied yet.
            EXPECT_EQ(writer.borrowed_count, 5u);
            EXPECT_TRUE(writer.pending.empty());
        }
        if (n == 8) {
            // The gap at 7 copied the first run; 8 begins the next.
            EXPECT_EQ(writer.pending.size(), 6u);
            EXPECT_EQ(writer.borrowed_count, 1u);
        }
    }
    pass_flush(*prog, writer);
    dos_close(reader.handle);
    EXPECT_EQ(writer.borrowed_count, 0u);
    EXPECT_EQ(ids(read_all_records(path)), expected);
}

TEST(PassProgress, LookingOncePerHundredthShowsEveryValueAtEveryRecordCount) {
    for (uint32_t count : {1u, 7u, 150u, 599u, 600u, 6399u, 65535u}) {
        TempDir dir;
        DbProgramOptions options;
        options.run_flags = RUN_EXPIRE_REQUESTED; // a batch run prints plain text
        auto prog = make_db_program(dir, {make_record("Sysop", 1)}, options);
        int step = progress_step(count);
        // What a look at every record shows.
        std::string expected;
        int last = -1;
        for (uint32_t r = 1; r <= count; r++) {
            int percent = static_cast<int>(100 - (count - r) * 100 / count);
            if (percent / step == last) continue;
            last = percent / step;
            char text[16];
            std::snprintf(text, sizeof text, "%3i%%\b\b\b\b", percent);
            expected += text;
        }
        int shown = -1;
        uint32_t next = 0;
        std::string out = run_captured([&] {
            for (uint32_t r = 1; r <= count; r++)
                show_progress(*prog, r, count, step, shown, next);
        });
        EXPECT_EQ(out, expected) << count;
    }
}

} // namespace
