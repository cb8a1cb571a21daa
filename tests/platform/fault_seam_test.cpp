#include "platform/fault_seam.h"

#include "../support/scratch_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A folder with OLD.DAT and NEW.DAT, and the seam disarmed after each test.
struct FaultSeam : ::testing::Test {
    ScratchDir dir;
    std::string old_file = dir.file("OLD.DAT"), new_file = dir.file("NEW.DAT");
    std::string start_dir = dos_linux_current_dir();
    void SetUp() override {
        scratch_write(old_file, "old");
        scratch_write(new_file, "new");
    }
    void TearDown() override {
        fault_disarm();
        EXPECT_EQ(chdir(start_dir.c_str()), 0);
    }
};

// An armed call fails once, after the calls it skips, with the error asked for; a failing
// close still closes its descriptor.
TEST_F(FaultSeam, AClosePassesTheSkippedCallsThenFailsOnce) {
    fault_arm(FAULT_CLOSE, EIO, 1);
    int first = dos_open(old_file, DOS_READ, 0), second = dos_open(old_file, DOS_READ, 0);
    int third = dos_open(old_file, DOS_READ, 0);
    ASSERT_GE(third, 0);
    EXPECT_EQ(dos_close(first), 0);
    errno = 0;
    EXPECT_EQ(dos_close(second), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(second, F_GETFD), -1) << "closed all the same";
    EXPECT_EQ(dos_close(third), 0) << "once only";
}

// Renames, replacements, deletes and folder changes fail without touching anything; other
// kinds of call are not affected meanwhile.
TEST_F(FaultSeam, FailingFileCallsChangeNothing) {
    const struct {
        FaultCall call;
        int (*run)(const std::string &from, const std::string &to);
    } cases[] = {
        {FAULT_RENAME, [](const std::string &a, const std::string &b) { return dos_rename(a, b); }},
        {FAULT_RENAME,
         [](const std::string &a, const std::string &b) { return dos_replace(a, b); }},
        {FAULT_DELETE, [](const std::string &a, const std::string &) { return dos_delete(a); }},
    };
    for (const auto &c : cases) {
        fault_arm(c.call, EACCES);
        EXPECT_EQ(dos_change_dir(dir.path), 0) << "another kind of call goes through";
        errno = 0;
        EXPECT_EQ(c.run(new_file, old_file), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(scratch_read(old_file), "old");
        EXPECT_EQ(scratch_read(new_file), "new");
    }
    std::string here = dos_linux_current_dir();
    fault_arm(FAULT_CHDIR, ENOENT);
    EXPECT_EQ(dos_change_dir("/"), -1);
    EXPECT_EQ(dos_linux_current_dir(), here);
    EXPECT_EQ(dos_replace(new_file, old_file), 0) << "disarmed once used";
    EXPECT_EQ(scratch_read(old_file), "new");
}

} // namespace
