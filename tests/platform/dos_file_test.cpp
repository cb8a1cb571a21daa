/*
 * Checks the DOS-style file calls on real files: the tests name a file the DOS way, such as
 * C:\USER.DAT, and confirm the outcome from the Linux side with scratch_read, stat or
 * std::filesystem. The fixture points DARO_DRIVE_C at a scratch folder holding a lower-case
 * user.dat, so opening USER.DAT also relies on the case-insensitive lookup. Descriptors from
 * dos_open are ordinary Linux ones, which the tests also hand to fstat. Device names lead
 * elsewhere: NUL discards what is written, and a printer port feeds the shell command in its
 * DARO_LPT variable. Failure shows as a negative result, with the cause in errno.
 */
#include "platform/dos_file.h"

#include "../support/scratch_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets further opens in while it is held, unless they ask to deny everyone.
constexpr int SHARED_RW = DOS_READ_WRITE | DOS_BINARY | DOS_DENY_NONE;
// Refuses other opens of the file while it is held, and is itself refused while another open
// exists, even one that denies nothing.
constexpr int EXCLUSIVE_RW = DOS_READ_WRITE | DOS_BINARY | DOS_DENY_ALL;
constexpr int PERM_RW = DOS_PERM_READ | DOS_PERM_WRITE;

// A folder mapped as drive C: with one file USER.DAT holding "0123456789".
struct DosFileTest : ::testing::Test {
    // Declared first because the members below are initialised from it. Destruction runs in
    // reverse, so the drive variable is dealt with before the folder object goes.
    ScratchDir dir;
    ScopedEnv drive_c{"DARO_DRIVE_C", dir.path.c_str()};
    std::string user = dir.file("user.dat");

    // GoogleTest builds a new fixture for each test, so a test may truncate, replace or delete the
    // file without upsetting the next one.
    void SetUp() override { scratch_write(user, "0123456789"); }
};

TEST_F(DosFileTest, ReadWriteSeekAndLength) {
    int fd = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos_file_length(fd), 10);
    // Three back from the end of 10 bytes is offset 7, so the read below gets "789": a count of 3
    // for a buffer of 8, not an error.
    EXPECT_EQ(dos_seek(fd, -3, SEEK_END), 7);
    char buf[8] = {};
    EXPECT_EQ(dos_read(fd, buf, sizeof(buf)), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    // The read left the position at the end, where "ab" would be appended. From offset 2 it
    // overwrites "23" and the length stays 10.
    EXPECT_EQ(dos_seek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(dos_write(fd, "ab", 2), 2);
    EXPECT_EQ(dos_flush(fd), 0);
    EXPECT_EQ(dos_close(fd), 0);
    EXPECT_EQ(scratch_read(user), "01ab456789");
}

TEST_F(DosFileTest, PositionedTransfersLeaveTheFilePositionAlone) {
    int fd = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(fd, 0);
    // Offset 1 is used by no positioned call below, so a call that moved the position would show
    // up both in the SEEK_CUR check and in where the "Z" lands.
    EXPECT_EQ(dos_seek(fd, 1, SEEK_SET), 1);
    char buf[8] = {};
    EXPECT_EQ(dos_read_at(fd, buf, 3, 6), 3);
    EXPECT_EQ(std::string(buf, 3), "678");
    EXPECT_EQ(dos_read_at(fd, buf, sizeof(buf), 7), 3); // the file ends first
    EXPECT_EQ(dos_write_at(fd, "xy", 2, 12), 2);        // beyond the end: a gap of zeros
    EXPECT_EQ(dos_seek(fd, 0, SEEK_CUR), 1);
    EXPECT_EQ(dos_write(fd, "Z", 1), 1);
    EXPECT_EQ(dos_close(fd), 0);
    // "Z" replaced the "1" at offset 1, offsets 10 and 11 are the gap and "xy" sits at 12 and 13:
    // 14 bytes. The length is given because a plain literal would end at its first zero byte.
    EXPECT_EQ(scratch_read(user), std::string("0Z23456789\0\0xy", 14));
}

TEST_F(DosFileTest, ReservedLengthReadsAsZerosUntilWrittenAndCutsBack) {
    int fd = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dos_reserve_length(fd, 64 * 1024), 0);
    EXPECT_EQ(dos_file_length(fd), 64 * 1024);
    // Filled with ones, so the zeros checked below must have come from the read. Offset 40000 lies
    // in the reserved part, far beyond the 10 original bytes.
    char buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(dos_read_at(fd, buf, sizeof buf, 40000), 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    EXPECT_EQ(dos_write_at(fd, "ab", 2, 10), 2);
    // Keeps the 10 original bytes and the "ab" written straight after them, and drops the rest of
    // the reservation.
    EXPECT_EQ(dos_set_length(fd, 12), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // st_blocks counts units of 512 bytes whatever block size the file system uses, so the product
    // is the space held on disk, which st_size would not show.
    EXPECT_LT(st.st_blocks * 512, 64 * 1024); // the space reserved beyond is given back
    EXPECT_EQ(dos_close(fd), 0);
    EXPECT_EQ(scratch_read(user), "0123456789ab");
    EXPECT_EQ(dos_reserve_length(-1, 10), -1);
}

TEST_F(DosFileTest, StartedFlushIsOnlyAHint) {
    int fd = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos_write_at(fd, "ab", 2, 4), 2);
    // No result is looked at: what counts is that the hint, even with an empty or negative range,
    // leaves the data and the descriptor usable for the real flush below.
    dos_start_flush(fd, 0, 10);
    dos_start_flush(fd, 4, 0);  // nothing to start
    dos_start_flush(fd, -1, 5); // no such range
    EXPECT_EQ(dos_flush(fd), 0);
    EXPECT_EQ(dos_close(fd), 0);
    EXPECT_EQ(scratch_read(user), "0123ab6789");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dos_start_flush(fds[1], 0, 10); // a pipe cannot take it and is left as it is
    // One byte sent through and read back shows that the refused hint did no harm to the pipe.
    EXPECT_EQ(write(fds[1], "p", 1), 1);
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'p');
    close(fds[0]);
    close(fds[1]);
}

TEST_F(DosFileTest, DenyAllConflictsWithAnyOtherOpenInThisProcess) {
    // The first open is still held when the second is tried. Classic fcntl record locks belong to
    // the process and never conflict inside it, so the false rows need another kind of lock or
    // bookkeeping. Two readers conflict as well once one of them denies all.
    struct {
        int first, second;
        bool second_opens;
    } cases[] = {
        {SHARED_RW, SHARED_RW, true},
        {SHARED_RW, DOS_READ | DOS_DENY_WRITE, true},
        {SHARED_RW, EXCLUSIVE_RW, false},
        {EXCLUSIVE_RW, SHARED_RW, false},
        {EXCLUSIVE_RW, EXCLUSIVE_RW, false},
        {DOS_READ | DOS_DENY_NONE, DOS_READ | DOS_DENY_ALL, false},
        {DOS_READ | DOS_DENY_ALL, DOS_READ | DOS_DENY_NONE, false},
        {DOS_WRITE | DOS_DENY_NONE, EXCLUSIVE_RW, false},
    };
    for (const auto &c : cases) {
        int a = dos_open("C:\\USER.DAT", c.first, PERM_RW);
        ASSERT_GE(a, 0);
        // Cleared so that an EACCES left by an earlier row cannot satisfy the check below.
        errno = 0;
        // Spelled in lower case on purpose: the conflict has to be found on the file, not on the
        // text of the name.
        int b = dos_open("C:\\user.dat", c.second, PERM_RW);
        EXPECT_EQ(b >= 0, c.second_opens) << std::hex << c.first << " then " << c.second;
        if (b >= 0)
            dos_close(b);
        else
            EXPECT_EQ(errno, EACCES);
        dos_close(a);
        // Once the holder has closed, an exclusive open succeeds again.
        int again = dos_open("C:\\USER.DAT", EXCLUSIVE_RW, PERM_RW);
        EXPECT_GE(again, 0);
        dos_close(again);
    }
}

TEST_F(DosFileTest, DenyAllOfAReadOnlyFileStillOpens) {
    // Without write permission no write lock can be had: the open falls back to a shared lock,
    // which still keeps every exclusive opener out.
    chmod(user.c_str(), 0444);
    int a = dos_open("C:\\USER.DAT", DOS_READ | DOS_DENY_ALL, PERM_RW);
    ASSERT_GE(a, 0);
    char buf[10];
    EXPECT_EQ(dos_read(a, buf, sizeof(buf)), 10);
    // Write permission is back before the next open, so its failure comes from the lock still held
    // by the first descriptor and not from the file mode.
    chmod(user.c_str(), 0644);
    EXPECT_LT(dos_open("C:\\USER.DAT", EXCLUSIVE_RW, PERM_RW), 0);
    dos_close(a);
}

// A refused open must leave the contents alone, so the file may be emptied only once the lock is
// won; O_TRUNC in the open call itself would empty it before any lock was asked for. The refusal
// comes at once: this same thread is the holder, so a blocking wait would never end.
TEST_F(DosFileTest, TruncateWaitsForTheLock) {
    int holder = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(holder, 0);
    EXPECT_LT(dos_open("C:\\USER.DAT", EXCLUSIVE_RW | DOS_TRUNCATE, PERM_RW), 0);
    EXPECT_EQ(scratch_read(user), "0123456789");
    dos_close(holder);
    int fd = dos_open("C:\\USER.DAT", EXCLUSIVE_RW | DOS_TRUNCATE, PERM_RW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos_file_length(fd), 0);
    dos_close(fd);
}

TEST_F(DosFileTest, CreateUsesTheNameAsWrittenAndItsPermission) {
    int fd = dos_open("C:\\NEW.DAT", DOS_WRITE | DOS_CREATE | DOS_DENY_ALL, DOS_PERM_READ);
    ASSERT_GE(fd, 0);
    // The mode of a new file governs later opens, so this descriptor can write although the file
    // is created read-only.
    EXPECT_EQ(dos_write(fd, "x", 1), 1);
    dos_close(fd);
    struct stat st;
    // No file of that name existed in any case, so the new one keeps the capitals it was asked
    // for.
    ASSERT_EQ(stat(dir.file("NEW.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // Without DOS_CREATE a missing file is an error and is not made.
    EXPECT_LT(dos_open("C:\\MISSING.DAT", SHARED_RW, PERM_RW), 0);
}

TEST_F(DosFileTest, UnmappedDriveFailsWithEnodev) {
    // Keeps Q: unmapped even when the environment running the tests defines it.
    ScopedEnv unset{"DARO_DRIVE_Q", nullptr};
    errno = 0;
    EXPECT_LT(dos_open("Q:\\USER.DAT", SHARED_RW, PERM_RW), 0);
    EXPECT_EQ(errno, ENODEV);
}

TEST_F(DosFileTest, SetLengthTruncatesAndExtendsWithZeros) {
    int fd = dos_open("C:\\USER.DAT", SHARED_RW, PERM_RW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos_set_length(fd, 4), 0);
    EXPECT_EQ(dos_file_length(fd), 4);
    // Growing from 4 to 6 must add two zero bytes and not bring back the old "45". The negative
    // length that follows is refused and leaves the 6 bytes as they are.
    EXPECT_EQ(dos_set_length(fd, 6), 0);
    EXPECT_EQ(dos_set_length(fd, -1), -1);
    dos_close(fd);
    EXPECT_EQ(scratch_read(user), std::string("0123\0\0", 6));
}

TEST_F(DosFileTest, RenameNeverReplaces) {
    scratch_write(dir.file("12.bbs"), "old");
    scratch_write(dir.file("13.bbs"), "other");
    errno = 0;
    // The plain rename call would silently replace an existing target. Here both files must
    // survive with their own contents.
    EXPECT_EQ(dos_rename("C:\\12.BBS", "C:\\13.BBS"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(scratch_read(dir.file("12.bbs")), "old");
    EXPECT_EQ(scratch_read(dir.file("13.bbs")), "other");
    EXPECT_EQ(dos_rename("C:\\12.BBS", "C:\\14.BBS"), 0);
    EXPECT_EQ(scratch_read(dir.file("14.BBS")), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.file("12.bbs")));
    EXPECT_EQ(dos_rename("C:\\MISSING.BBS", "C:\\15.BBS"), -1);
}

TEST_F(DosFileTest, ReplacePutsTheNewFileInPlace) {
    scratch_write(dir.file("user.$$$"), "new contents");
    EXPECT_EQ(dos_replace("C:\\USER.$$$", "C:\\USER.DAT"), 0);
    EXPECT_EQ(scratch_read(user), "new contents");
    EXPECT_FALSE(std::filesystem::exists(dir.file("user.$$$")));
    // The first call consumed the source, so this one has nothing to move and must leave the
    // target untouched.
    EXPECT_EQ(dos_replace("C:\\USER.$$$", "C:\\USER.DAT"), -1);
    EXPECT_EQ(scratch_read(user), "new contents");
}

TEST_F(DosFileTest, ReplaceKeepsTheTargetsPermissions) {
    // 0604 differs from the source's 0666, so finding it afterwards shows it was taken from the
    // old target. Setting it with chmod keeps the umask out of it.
    ASSERT_EQ(chmod(user.c_str(), 0604), 0);
    scratch_write(dir.file("user.$$$"), "new contents");
    ASSERT_EQ(chmod(dir.file("user.$$$").c_str(), 0666), 0);
    EXPECT_EQ(dos_replace("C:\\USER.$$$", "C:\\USER.DAT"), 0);
    struct stat st;
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(scratch_read(user), "new contents");
    // A new target (none before) keeps the source's own permissions.
    scratch_write(dir.file("other.$$$"), "x");
    ASSERT_EQ(chmod(dir.file("other.$$$").c_str(), 0600), 0);
    EXPECT_EQ(dos_replace("C:\\OTHER.$$$", "C:\\OTHER.DAT"), 0);
    ASSERT_EQ(stat(dir.file("OTHER.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A plain rename onto the link would replace the link itself and leave real.dat with its old
// contents. The target is therefore followed first, and the new file lands at the place the link
// names.
TEST_F(DosFileTest, ReplaceOfALinkReplacesTheFileItNames) {
    std::filesystem::create_directory(dir.file("data"));
    scratch_write(dir.file("data/real.dat"), "old");
    std::filesystem::create_symlink(dir.file("data/real.dat"), dir.file("link.dat"));
    scratch_write(dir.file("link.$$$"), "new");
    EXPECT_EQ(dos_replace("C:\\LINK.$$$", "C:\\LINK.DAT"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
    EXPECT_EQ(scratch_read(dir.file("data/real.dat")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.file("link.$$$")));
    // A link that leads nowhere is not replaced by a file.
    std::filesystem::create_symlink(dir.file("data/missing.dat"), dir.file("dead.dat"));
    scratch_write(dir.file("dead.$$$"), "new");
    // On failure the source stays, so the new contents are not lost.
    EXPECT_EQ(dos_replace("C:\\DEAD.$$$", "C:\\DEAD.DAT"), -1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dead.dat")));
    EXPECT_EQ(scratch_read(dir.file("dead.$$$")), "new");
}

TEST_F(DosFileTest, DeleteRemovesTheFile) {
    EXPECT_EQ(dos_delete("c:\\User.Dat"), 0);
    EXPECT_FALSE(std::filesystem::exists(user));
    EXPECT_EQ(dos_delete("C:\\USER.DAT"), -1);
}

TEST_F(DosFileTest, NulSwallowsWritesAndReadsEmpty) {
    for (const char *name : {"NUL", "nul", "NUL:"}) {
        int fd = dos_open(name, DOS_READ_WRITE | DOS_DENY_NONE, PERM_RW);
        ASSERT_GE(fd, 0) << name;
        EXPECT_EQ(dos_write(fd, "abc", 3), 3);
        char c;
        // A count of 0 is end of file, even straight after three bytes were written.
        EXPECT_EQ(dos_read(fd, &c, 1), 0);
        EXPECT_EQ(dos_close(fd), 0);
    }
    // With a folder in front it is an ordinary file name.
    int fd = dos_open("C:\\NUL", DOS_WRITE | DOS_CREATE | DOS_DENY_NONE, PERM_RW);
    ASSERT_GE(fd, 0);
    dos_close(fd);
    EXPECT_TRUE(std::filesystem::exists(dir.file("NUL")));
}

TEST_F(DosFileTest, PrinterPortsPipeIntoTheirCommand) {
    std::string out1 = dir.file("lpt1.out"), out2 = dir.file("lpt2.out");
    std::string cmd1 = "cat > '" + out1 + "'", cmd2 = "cat > '" + out2 + "'";
    ScopedEnv lpt1{"DARO_LPT1", cmd1.c_str()};
    ScopedEnv lpt2{"DARO_LPT2", cmd2.c_str()};
    // PRN shares the command of LPT1. Its "cat >" starts the file anew at each open, so the PRN
    // row finds only its own text in lpt1.out.
    struct {
        const char *device;
        std::string *file;
    } cases[] = {{"LPT1", &out1}, {"PRN", &out1}, {"lpt2", &out2}};
    for (const auto &c : cases) {
        int fd = dos_open(c.device, DOS_WRITE | DOS_DENY_NONE, PERM_RW);
        ASSERT_GE(fd, 0) << c.device;
        std::string text = std::string("report for ") + c.device + "\r\n";
        EXPECT_EQ(dos_write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(dos_close(fd), 0);
        // Closing waits for the command, so its output is complete now.
        EXPECT_EQ(scratch_read(*c.file), text) << c.device;
    }
}

TEST_F(DosFileTest, PrinterCommandWritesNothingOntoOurTerminal) {
    // lp's "not found" and the like would land on the editor's screen.
    ScopedEnv lpt2{"DARO_LPT2", "echo to-stdout; echo to-stderr >&2; cat > /dev/null"};
    std::string err_file = dir.file("stderr.out");
    // Keeps the real stderr reachable while descriptor 2 points at the file. The command has to be
    // started in between, because it would inherit whatever descriptor 2 is at that moment.
    int saved_err = dup(2);
    ASSERT_GE(saved_err, 0);
    int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err_fd, 0);
    dup2(err_fd, 2);
    close(err_fd);
    int fd = dos_open("LPT2", DOS_WRITE | DOS_DENY_NONE, PERM_RW);
    // A plain if and not an ASSERT, which would return from the test with stderr still redirected.
    // The assertion on fd comes after the restore.
    if (fd >= 0) {
        EXPECT_EQ(dos_write(fd, "page\r\n", 6), 6);
        EXPECT_EQ(dos_close(fd), 0);
    }
    dup2(saved_err, 2);
    close(saved_err);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(scratch_read(err_file), "");
}

TEST_F(DosFileTest, FailingPrinterCommandIsAnErrorNotASignal) {
    ScopedEnv lpt3{"DARO_LPT3", "exit 3"};
    int fd = dos_open("LPT3", DOS_WRITE | DOS_DENY_NONE, PERM_RW);
    ASSERT_GE(fd, 0);
    // More than a pipe holds: the write comes back short with EPIPE once the command is gone.
    std::string big(1 << 20, 'x');
    errno = 0;
    // A write to a pipe without a reader raises SIGPIPE, which by default ends the process, so
    // getting past this line is part of the test. The comparison accepts a short count as well as
    // -1.
    EXPECT_LT(dos_write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(dos_write(fd, "x", 1), -1);
    // The command's exit status of 3 is reported by the close, as -1 with EIO.
    EXPECT_EQ(dos_close(fd), -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(DosFileTest, StandardOutputCanBeRedirectedAndRestored) {
    int saved = dos_dup(1);
    ASSERT_GE(saved, 0);
    // Close-on-exec keeps the saved copy of stdout from leaking into programs started meanwhile.
    EXPECT_NE(fcntl(saved, F_GETFD) & FD_CLOEXEC, 0);
    int fd = dos_open("C:\\OUT.TXT", DOS_WRITE | DOS_CREATE | DOS_DENY_NONE, PERM_RW);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dos_dup2(fd, 1), 0);
    dos_close(fd);
    // Uses the raw call because stdio could hold the text in its buffer until descriptor 1 is back
    // on the real output. Closing fd before this is fine: descriptor 1 refers to the open file by
    // itself.
    EXPECT_EQ(write(1, "redirected", 10), 10);
    ASSERT_EQ(dos_dup2(saved, 1), 0);
    dos_close(saved);
    EXPECT_EQ(scratch_read(dir.file("OUT.TXT")), "redirected");
}

} // namespace
