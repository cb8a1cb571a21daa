/*
 * Checks how DOS names become Linux paths, and the lookups built on that: existence, current
 * folder, same-file comparison, wildcard search and device names. A drive letter is replaced by
 * the folder in its DARO_DRIVE variable, then the parts of the path are matched against the disk
 * without regard to case. Parts that match nothing keep their spelling, so a path for a new file
 * can be mapped too. The wildcard and device tests work on strings alone and need no folder.
 */
#include "platform/dos_path.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A board folder: <tmp>/bbs/opus/user.dat, with DARO_DRIVE_C pointing at <tmp>/bbs.
struct DosPathTest : ::testing::Test {
    ScratchDir dir;
    // No slash is added here, so dir.path must already end in one for bbs to lie inside the
    // scratch folder. The member order matters as well: bbs needs dir, and drive_c needs bbs.
    std::string bbs = dir.path + "bbs";
    ScopedEnv drive_c{"DARO_DRIVE_C", bbs.c_str()};
    ScopedEnv drive_q{"DARO_DRIVE_Q", nullptr};

    void SetUp() override {
        mkdir(bbs.c_str(), 0755);
        mkdir((bbs + "/opus").c_str(), 0755);
        scratch_write(bbs + "/opus/user.dat", "x");
    }
};

TEST_F(DosPathTest, DriveLetterMapsThroughItsVariableCaseInsensitively) {
    // Existing parts take the spelling found on disk and missing ones stay as written: OPUS
    // becomes opus while NEWFILE.TXT keeps its capitals. Doubled separators shrink to one, but a
    // trailing one is kept.
    struct {
        const char *dos;
        std::string linux_path;
    } cases[] = {
        {"C:\\OPUS\\USER.DAT", bbs + "/opus/user.dat"},
        {"c:/opus/User.Dat", bbs + "/opus/user.dat"},
        {"C:\\OPUS\\", bbs + "/opus/"},
        {"C:\\OPUS\\\\USER.DAT", bbs + "/opus/user.dat"},
        {"C:\\", bbs + "/"},
        {"C:\\OPUS\\NEWFILE.TXT", bbs + "/opus/NEWFILE.TXT"},
        {"C:\\NOPE\\SUB\\FILE.TXT", bbs + "/NOPE/SUB/FILE.TXT"},
    };
    for (const auto &c : cases) {
        MappedPath m = map_dos_path(c.dos);
        EXPECT_TRUE(m.ok) << c.dos;
        EXPECT_EQ(m.path, c.linux_path) << c.dos;
    }
}

TEST_F(DosPathTest, UnmappedDriveNamesTheVariable) {
    MappedPath m = map_dos_path("Q:\\OPUS\\USER.DAT");
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.error, "Drive Q: is not mapped: set DARO_DRIVE_Q to its folder");
    EXPECT_FALSE(dos_exists("Q:\\OPUS\\USER.DAT"));
}

TEST_F(DosPathTest, LinuxPathsAreLookedUpCaseInsensitivelyToo) {
    std::string upper = bbs + "/OPUS/USER.DAT";
    EXPECT_EQ(map_dos_path(upper).path, bbs + "/opus/user.dat");
    EXPECT_TRUE(dos_exists(upper));
    EXPECT_FALSE(dos_exists(bbs + "/OPUS/USERS.DAT"));
}

TEST_F(DosPathTest, ExactMatchWinsOverOtherCase) {
    // Needs a file system that tells case apart, so that USER.DAT and user.dat can exist side by
    // side.
    scratch_write(bbs + "/opus/USER.DAT", "upper");
    EXPECT_EQ(map_dos_path("C:\\OPUS\\USER.DAT").path, bbs + "/opus/USER.DAT");
    EXPECT_EQ(map_dos_path("C:\\OPUS\\user.dat").path, bbs + "/opus/user.dat");
    // Neither spelling exact: the first in sorted order, so the choice is stable.
    EXPECT_EQ(map_dos_path("C:\\OPUS\\User.dat").path, bbs + "/opus/USER.DAT");
}

TEST_F(DosPathTest, RelativePathsFollowTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end. Otherwise later tests would start inside this test's scratch folder.
    std::string here = dos_linux_current_dir();
    ASSERT_EQ(dos_change_dir("C:\\OPUS"), 0);
    EXPECT_EQ(map_dos_path("USER.DAT").path, "user.dat");
    EXPECT_TRUE(dos_exists("User.Dat"));
    // The folder is reported in capitals although the one on disk is lower case. Adding a file
    // name directly works because it ends in a slash, and the comparison below shows the result
    // still leads to the right file.
    std::string cur = dos_current_dir();
    EXPECT_EQ(cur.back(), '/');
    for (char c : cur)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << cur;
    EXPECT_TRUE(dos_same_file(cur + "USER.DAT", "C:\\OPUS\\USER.DAT"));
    EXPECT_EQ(dos_change_dir("C:\\MISSING"), -1);
    ASSERT_EQ(dos_change_dir(here), 0);
}

TEST_F(DosPathTest, SameFileComparesWhatThePathsName) {
    EXPECT_TRUE(dos_same_file("C:\\OPUS\\USER.DAT", bbs + "/OPUS/user.dat"));
    EXPECT_TRUE(dos_same_file("C:\\OPUS\\..\\OPUS\\USER.DAT", "c:/opus/user.dat"));
    EXPECT_FALSE(dos_same_file("C:\\OPUS\\USER.DAT", "C:\\OPUS\\USER.SAV"));
    // Two spellings of one missing file are the same path.
    EXPECT_TRUE(dos_same_file("C:\\OPUS\\NEW.DAT", bbs + "/opus/new.dat"));
    // An unmapped drive names no file, so even two identical strings do not count as the same one.
    EXPECT_FALSE(dos_same_file("Q:\\USER.DAT", "Q:\\USER.DAT"));
    // Hard links are one file.
    ASSERT_EQ(link((bbs + "/opus/user.dat").c_str(), (bbs + "/other.dat").c_str()), 0);
    EXPECT_TRUE(dos_same_file("C:\\OTHER.DAT", "C:\\OPUS\\USER.DAT"));
}

TEST(DosWildcard, MatchesLikeDos) {
    // A ? stands for exactly one character, so 12.?BS rejects 12.BS. A * may stand for nothing, as
    // in USER* and USER. A pattern without a dot does not reach into an extension (USER* rejects
    // USER.DAT), but a lone * takes any name and *.* also takes one without a dot.
    struct {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"ACTIVE??.DAT", "active07.dat", true},
        {"ACTIVE??.DAT", "ACTIVE12.DAT", true},
        {"ACTIVE??.DAT", "active7.dat", false},
        {"ACTIVE??.DAT", "active123.dat", false},
        {"ACTIVE??.DAT", "active07.da", false},
        {"12.?BS", "12.BBS", true},
        {"12.?BS", "12.gbs", true},
        {"12.?BS", "12.BS", false},
        {"12.?BS", "123.BBS", false},
        {"12.?BS", "12.BBS.OLD", false},
        {"*.BBS", "12.bbs", true},
        {"*.BBS", "12.GBS", false},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"*", "anything.at.all", true},
        {"USER*", "USER", true},
        {"USER*", "USER.DAT", false},
        {"USER*.DAT", "users.dat", true},
        {"U*R.DAT", "USER.DAT", true},
        {"U*R.DAT", "USES.DAT", false},
        {"LASTUS??.DAT", "lastus01.dat", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosPathTest, FindFilesListsMatchingRegularFilesSorted) {
    std::string opus = bbs + "/opus/";
    for (const char *n : {"12.BBS", "12.gbs", "12.BBS.OLD", "123.BBS", "active07.dat",
                          "ACTIVE08.DAT", "active7.dat"})
        scratch_write(opus + n, "");
    mkdir((opus + "active09.dat").c_str(), 0755); // a folder is not a file
    // The results are bare names without their folder, spelled as on disk. 12.BBS.OLD and 123.BBS
    // are too long for the pattern.
    std::vector<std::string> want = {"12.BBS", "12.gbs"};
    EXPECT_EQ(dos_find_files("C:\\OPUS\\12.?BS"), want);
    // Byte order again: 'A' is 0x41 and 'a' is 0x61, so ACTIVE08.DAT precedes active07.dat despite
    // the numbers.
    want = {"ACTIVE08.DAT", "active07.dat"};
    EXPECT_EQ(dos_find_files("C:\\OPUS\\ACTIVE??.DAT"), want);
    EXPECT_EQ(dos_find_files(bbs + "/OPUS/ACTIVE??.DAT"), want);
    // A missing folder and an unmapped drive both give an empty list, which a caller cannot tell
    // from a search without matches.
    EXPECT_TRUE(dos_find_files("C:\\MISSING\\*.*").empty());
    EXPECT_TRUE(dos_find_files("Q:\\*.*").empty());
}

TEST(DosDevice, RecognisedByWholeNameOnly) {
    // One trailing colon is allowed and case does not matter, but a folder in front makes the name
    // an ordinary file. Ports need a number in range: COM alone and LPT5 are no devices.
    struct {
        const char *name;
        DosDevice device;
    } cases[] = {
        {"NUL", DOS_DEVICE_NUL},      {"nul", DOS_DEVICE_NUL},      {"NUL:", DOS_DEVICE_NUL},
        {"CON", DOS_DEVICE_CON},      {"PRN", DOS_DEVICE_PRN},      {"AUX", DOS_DEVICE_AUX},
        {"COM1", DOS_DEVICE_COM1},    {"com4", DOS_DEVICE_COM4},    {"LPT1", DOS_DEVICE_LPT1},
        {"Lpt3", DOS_DEVICE_LPT3},    {"LPT4:", DOS_DEVICE_LPT4},   {"LPT5", DOS_DEVICE_NONE},
        {"C:\\NUL", DOS_DEVICE_NONE}, {"DIR/NUL", DOS_DEVICE_NONE}, {"NULL", DOS_DEVICE_NONE},
        {"", DOS_DEVICE_NONE},        {"COM", DOS_DEVICE_NONE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dos_device(c.name), c.device) << c.name;
}

} // namespace
