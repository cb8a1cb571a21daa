/*
 * Checks how a board's parameter file feeds the configuration and how the user database and index
 * program are then found. The read_prm tests build a file in memory, change its bytes or length,
 * and compare the settings, frame fields and printed text afterwards. The locate_database tests
 * place files in several folders of a scratch board and see which one is chosen, what is opened
 * and which exit code a failure gives. The two halves meet where the database search falls back on
 * the path read from the parameter file. Drive variables and the current folder belong to the
 * process, so they must be in place before a search starts.
 */
#include "frame/prm_file.h"
#include "frame/run_end.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/fault_seam.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/records.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace {

// Sets a configuration string field.
#define SET(prog, field, text) set_field_text((prog).config.field, sizeof(prog).config.field, text)

// A program whose parameter file is dir's OPUS.PRM holding bytes.
std::unique_ptr<Program> program_with_prm(const TempDir &dir, const std::string &bytes) {
    // The file is written first, then opus_path and prm_file are set so that together they name
    // it. The program keeps only the path, so the caller's folder must exist for as long as the
    // file is to be read.
    write_file(dir.file("OPUS.PRM"), bytes);
    auto prog = make_frame_program(dir);
    SET(*prog, opus_path, dir.path);
    SET(*prog, prm_file, "OPUS.PRM");
    return prog;
}

// A program with paths that the parameter file may replace.
void set_configured_paths(Program &prog) {
    // The CONF names occur in none of the parameter files built here, so a check can tell at once
    // whether a field was kept or replaced.
    SET(prog, user_path, "C:\\CONF\\");
    SET(prog, user_file, "CONF.DAT");
    SET(prog, status_path, "C:\\CONF\\STATUS\\");
    SET(prog, index_path, "C:\\CONF\\BIN\\");
}

TEST(ReadPrm, TakesPathsBitsAndDays) {
    TempDir dir;
    PrmFields f;
    f.encrypted_passwords = true;
    f.alias_mode = true;
    f.expired_privilege = 0x40;
    f.expire_days = 60;
    f.user_file_path = "c:\\opus\\users.dat";
    f.status_path = "c:\\opus\\status\\";
    f.index_path = "c:\\opus\\bin\\";
    f.oec_path = "c:\\opus\\oec\\";
    f.spann_path = "c:\\opus\\spann\\";
    auto prog = program_with_prm(dir, make_prm(f));
    set_configured_paths(*prog);
    // One bit is set beforehand to show that the bits from the file are merged into the flags and
    // do not replace them.
    prog->config.option_flags = 0x0100;
    EXPECT_EQ(run_captured([&] { read_prm(*prog); }), "");
    const ConfigRecord &c = prog->config;
    EXPECT_STREQ(c.user_path, "C:\\OPUS\\");
    EXPECT_STREQ(c.user_file, "USERS.DAT");
    EXPECT_STREQ(prog->frame.prm_user_file_path, "C:\\OPUS\\USERS.DAT");
    EXPECT_STREQ(c.status_path, "C:\\OPUS\\STATUS\\");
    EXPECT_STREQ(c.index_path, "C:\\OPUS\\BIN\\");
    EXPECT_STREQ(prog->frame.oec_path, "C:\\OPUS\\OEC\\");
    EXPECT_STREQ(prog->frame.spann_path, "C:\\OPUS\\SPANN\\");
    EXPECT_EQ(c.option_flags, 0x0100 | OPT_ENCRYPTED_PASSWORDS | OPT_ALIAS_MODE);
    EXPECT_EQ(prog->frame.expire_days, 60);
    EXPECT_EQ(expired_privilege(*prog), 0x40);
    EXPECT_TRUE(prog->frame.prm_read);
}

TEST(ReadPrm, ClearsBitsTheFileDoesNotSet) {
    TempDir dir;
    auto prog = program_with_prm(dir, make_prm(PrmFields{}));
    // The result differs from this value by 0x0C00: those bits are cleared because the file leaves
    // its options unset, and the remaining bits pass through unchanged.
    prog->config.option_flags = 0x2D51;
    run_captured([&] { read_prm(*prog); });
    EXPECT_EQ(prog->config.option_flags, 0x2151);
    EXPECT_EQ(prog->frame.prm_option_bits, 0);
}

TEST(ReadPrm, ReplacesOnlySmallDayCounts) {
    // Pairs of the day count before and after reading a file that says 45. Counts below 5,
    // negative ones included, give way to the file's number, while 5 and above are kept.
    const std::pair<int16_t, int16_t> cases[] = {{0, 45}, {4, 45}, {-3, 45}, {5, 5}, {200, 200}};
    for (const auto &[before, after] : cases) {
        TempDir dir;
        PrmFields f;
        f.expire_days = 45;
        auto prog = program_with_prm(dir, make_prm(f));
        prog->frame.expire_days = before;
        run_captured([&] { read_prm(*prog); });
        EXPECT_EQ(prog->frame.expire_days, after) << before;
    }
}

// Without a separator there is no folder to split off, so user_path and user_file both keep their
// configured values. The bare name is still recorded in prm_user_file_path.
TEST(ReadPrm, UserPathWithoutSeparatorKeepsConfiguredNames) {
    for (const char *board : {"users.dat", "/srv/bbs/users.dat"}) {
        TempDir dir;
        PrmFields f;
        f.user_file_path = board;
        auto prog = program_with_prm(dir, make_prm(f));
        set_configured_paths(*prog);
        run_captured([&] { read_prm(*prog); });
        // Looking for a slash is enough to tell the two inputs apart, as one has no separator and
        // the other uses slashes throughout.
        bool split = std::string(board).find('/') != std::string::npos;
        EXPECT_STREQ(prog->config.user_path, split ? "/SRV/BBS/" : "C:\\CONF\\");
        EXPECT_STREQ(prog->config.user_file, split ? "USERS.DAT" : "CONF.DAT");
        EXPECT_STREQ(prog->frame.prm_user_file_path, split ? "/SRV/BBS/USERS.DAT" : "USERS.DAT");
    }
}

TEST(ReadPrm, LongTextsAreCutToTheirFields) {
    TempDir dir;
    PrmFields f;
    f.user_file_path = "C:\\" + std::string(70, 'U') + "\\ABCDEFGHIJKLMNOP.DAT";
    f.status_path = "C:\\" + std::string(90, 'S') + "\\";
    auto prog = program_with_prm(dir, make_prm(f));
    run_captured([&] { read_prm(*prog); });
    EXPECT_EQ(std::string(prog->frame.prm_user_file_path), f.user_file_path.substr(0, 59));
    EXPECT_EQ(std::string(prog->config.user_path), f.user_file_path.substr(0, 59));
    // The sixteen-letter name with its extension is cut to 12 characters, which loses the
    // extension as well.
    EXPECT_STREQ(prog->config.user_file, "ABCDEFGHIJKL");
    EXPECT_EQ(std::string(prog->config.status_path), f.status_path.substr(0, 59));
}

// A file of version 17 is refused with a message, and paths, flags and day count stay as
// configured. Its option bits and expired privilege are nevertheless kept in the frame, where
// later steps read them.
TEST(ReadPrm, WrongVersionAppliesNothingButKeepsFixedPart) {
    TempDir dir;
    PrmFields f;
    f.version = 17;
    f.encrypted_passwords = true;
    f.expired_privilege = 0x10;
    f.user_file_path = "C:\\OPUS\\USER.DAT";
    f.status_path = "C:\\OPUS\\STATUS\\";
    auto prog = program_with_prm(dir, make_prm(f));
    set_configured_paths(*prog);
    std::string out = run_captured([&] { read_prm(*prog); });
    EXPECT_EQ(out, "\nWrong PRM Version! [v17] (v18 PRM file required)\n");
    EXPECT_STREQ(prog->config.user_path, "C:\\CONF\\");
    EXPECT_STREQ(prog->config.status_path, "C:\\CONF\\STATUS\\");
    // The file's encryption bit must not get into option_flags here, although prm_option_bits
    // below holds it.
    EXPECT_EQ(prog->config.option_flags, 0);
    EXPECT_EQ(prog->frame.expire_days, 0);
    // The fixed part stays for the configuration's bits and the zap.
    EXPECT_TRUE(prog->frame.prm_read);
    EXPECT_EQ(prog->frame.prm_option_bits, OPT_ENCRYPTED_PASSWORDS);
    EXPECT_EQ(expired_privilege(*prog), 0x10);
}

TEST(ReadPrm, ShortFileIsAReadError) {
    // The fixed part is 796 bytes long, so these sizes run from an empty file to one that lacks a
    // single byte. They are reported as a read error, and prm_read stays false so that nobody
    // relies on half a record.
    for (size_t size : {size_t(0), size_t(1), size_t(500), size_t(795)}) {
        TempDir dir;
        auto prog = program_with_prm(dir, make_prm(PrmFields{}).substr(0, size));
        set_configured_paths(*prog);
        EXPECT_EQ(run_captured([&] { read_prm(*prog); }), "Error Reading PRM file!\n") << size;
        EXPECT_STREQ(prog->config.status_path, "C:\\CONF\\STATUS\\");
        EXPECT_FALSE(prog->frame.prm_read);
    }
}

TEST(ReadPrm, FixedPartAloneGivesEmptyTexts) {
    // The last two bytes of a file are left out of the text heap. With 796, 797 or 798 bytes the
    // heap is therefore empty, and 797 also shows that a remainder smaller than two does no harm.
    for (size_t size : {size_t(796), size_t(797), size_t(798)}) {
        TempDir dir;
        std::string bytes = make_prm(PrmFields{}).substr(0, 796) + std::string(size - 796, 'X');
        auto prog = program_with_prm(dir, bytes);
        set_configured_paths(*prog);
        EXPECT_EQ(run_captured([&] { read_prm(*prog); }), "") << size;
        EXPECT_STREQ(prog->config.user_path, "C:\\CONF\\"); // no separator in an empty text
        // Unlike the user path, these two are replaced even by an empty text. The configured
        // values are lost, since the file itself was read without an error.
        EXPECT_STREQ(prog->config.status_path, "");
        EXPECT_STREQ(prog->config.index_path, "");
        EXPECT_EQ(prog->frame.expire_days, 60);
    }
}

TEST(ReadPrm, OffsetsPastTheHeapReadAsEmpty) {
    TempDir dir;
    PrmFields f;
    f.status_path = "C:\\OPUS\\STATUS\\";
    f.index_path = "C:\\OPUS\\BIN\\";
    std::string bytes = make_prm(f);
    size_t heap = bytes.size() - 796 - 2; // what the reader takes of the heap
    // An offset equal to the heap's length is the first one past the data, which tests the
    // boundary exactly. It belongs to the status path, and the 0xFFFF below to the user file's
    // path. The index path keeps a good offset and must still arrive.
    put_le16(bytes, 644, static_cast<uint16_t>(heap));
    put_le16(bytes, 560, 0xFFFF);
    auto prog = program_with_prm(dir, bytes);
    set_configured_paths(*prog);
    run_captured([&] { read_prm(*prog); });
    EXPECT_STREQ(prog->config.status_path, "");
    EXPECT_STREQ(prog->config.index_path, "C:\\OPUS\\BIN\\");
    EXPECT_STREQ(prog->config.user_path, "C:\\CONF\\");
    EXPECT_STREQ(prog->frame.prm_user_file_path, "");
}

TEST(ReadPrm, LastTwoBytesAreNotRead) {
    TempDir dir;
    std::string bytes = make_prm(PrmFields{}).substr(0, 796);
    put_le16(bytes, 644, 1);
    // The length 6 is given because the text begins with a zero byte, which would otherwise end
    // the string at once. Offset 1 skips that zero. The heap has 8 bytes, 6 of them are read, and
    // the text must end there although no zero follows it.
    bytes += std::string("\0C:\\ST", 6) + "AT"; // the text runs into the unread bytes
    auto prog = program_with_prm(dir, bytes);
    run_captured([&] { read_prm(*prog); });
    EXPECT_STREQ(prog->config.status_path, "C:\\ST");
}

// No parameter file is named, so reading is skipped silently: no message appears and prm_read
// remains false.
TEST(ReadPrm, EmptyNameReadsNothing) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    set_configured_paths(*prog);
    EXPECT_EQ(run_captured([&] { read_prm(*prog); }), "");
    EXPECT_FALSE(prog->frame.prm_read);
}

TEST(ReadPrm, MissingFileIsReportedByTheOpen) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    SET(*prog, opus_path, dir.path);
    SET(*prog, prm_file, "NONE.PRM");
    set_configured_paths(*prog);
    std::string out = run_captured([&] { read_prm(*prog); });
    // The open prints its own message, so the test looks for the path within the output. The
    // configured paths survive, as they do after a read error.
    EXPECT_NE(out.find("Could NOT Open " + dir.path + "NONE.PRM"), std::string::npos) << out;
    EXPECT_STREQ(prog->config.status_path, "C:\\CONF\\STATUS\\");
    EXPECT_FALSE(prog->frame.prm_read);
}

// A board in a folder mapped as drive C:, started from that folder.
struct Board {
    // The order of these members matters on the way out: the program, the current folder and the
    // drive variable are released before the scratch folder goes.
    TempDir dir;
    std::unique_ptr<ScopedEnv> drive;
    std::unique_ptr<ScopedCwd> cwd;
    std::unique_ptr<Program> prog;

    Board() {
        drive = std::make_unique<ScopedEnv>("DARO_DRIVE_C", dir.path.c_str());
        cwd = std::make_unique<ScopedCwd>(dir.path);
        prog = make_frame_program(dir);
        SET(*prog, user_file, "USER.DAT");
        SET(*prog, index_program, "USERNDX.EXE");
        set_field_text(prog->frame.prm_user_file_path, sizeof prog->frame.prm_user_file_path,
                       "C:\\USER.DAT");
    }
    ~Board() {
        // A successful search leaves the database open, so the handle is closed here. It is
        // negative when no database was opened.
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    }
    // A user file of n records at path.
    void users(const std::string &path, int n) {
        // Records are numbered from 1 in both arguments, as in "User 1" with 101, so no two are
        // alike. The tests read the count back as record_count.
        std::vector<UserRecord> records;
        for (int i = 1; i <= n; ++i)
            records.push_back(make_record("User " + std::to_string(i), 100 + i));
        write_user_file(path, records);
    }
    std::string folder(const std::string &name) {
        // Returns the path with a slash at the end, because callers add file names by plain
        // joining and the program's path fields are expected to end in a separator.
        std::filesystem::create_directories(dir.path + name);
        return dir.path + name + "/";
    }
};

TEST(LocateDatabase, FindsDatabaseInCurrentFolderAndOpensIt) {
    Board b;
    b.users(b.dir.file("USER.DAT"), 3);
    std::string out = run_captured([&] { locate_database(*b.prog); });
    // A missing index program is only reported. The search goes on to open the database, so the
    // run does not end here.
    EXPECT_EQ(out, "Could NOT Locate USERNDX.EXE\n");
    // The empty user_path is filled with the folder where the file was found, ending in a
    // separator so that a file name can follow directly.
    EXPECT_EQ(std::string(b.prog->config.user_path), dos_current_dir());
    EXPECT_EQ(b.prog->config.user_path[strlen(b.prog->config.user_path) - 1], '/');
    EXPECT_GE(b.prog->store.db_handle, 0);
    EXPECT_EQ(b.prog->store.record_count, 3);
    EXPECT_EQ(b.prog->store.current_record, 1);
    // C:\USER.DAT of the parameter file is this folder's USER.DAT.
    EXPECT_TRUE(b.prog->frame.live_database);
}

// The database is opened as usual, but it is not marked live because the parameter file names
// C:\OPUS\USER.DAT, a different place.
TEST(LocateDatabase, CopyElsewhereIsNotLive) {
    Board b;
    b.users(b.dir.file("USER.DAT"), 2);
    set_field_text(b.prog->frame.prm_user_file_path, sizeof b.prog->frame.prm_user_file_path,
                   "C:\\OPUS\\USER.DAT");
    run_captured([&] { locate_database(*b.prog); });
    EXPECT_FALSE(b.prog->frame.live_database);
    EXPECT_GE(b.prog->store.db_handle, 0);
}

// When the user file was given, user_path stays empty instead of being filled in. The comparison
// must then use the current folder, and it must ignore case, since the path here is in lower case.
TEST(LocateDatabase, GivenUserFileWithEmptyPathComparesTheCurrentFolder) {
    Board b;
    b.users(b.dir.file("USER.DAT"), 1);
    b.prog->frame.run_flags = RUN_USER_FILE_GIVEN;
    set_field_text(b.prog->frame.prm_user_file_path, sizeof b.prog->frame.prm_user_file_path,
                   "c:\\user.dat");
    run_captured([&] { locate_database(*b.prog); });
    EXPECT_STREQ(b.prog->config.user_path, "");
    EXPECT_TRUE(b.prog->frame.live_database);
    EXPECT_EQ(b.prog->store.record_count, 1);
}

// Where copies of the index program lie, and where it is taken from.
struct IndexCase {
    // Tells whether the user file was given for this run. If so, the current folder is left out of
    // the index search, as the second and the last case show.
    bool user_given;
    std::vector<std::string> places; // of "cwd", "opus", "program", "index"
    std::string found;               // "" when none
};

TEST(LocateDatabase, IndexProgramSearchOrder) {
    const IndexCase cases[] = {
        {false, {"cwd", "opus", "program", "index"}, "cwd"},
        {true, {"cwd", "opus", "program", "index"}, "opus"},
        {false, {"program", "index"}, "program"},
        {true, {"cwd", "index"}, "index"},
        {true, {"cwd"}, ""},
    };
    // The order is current folder, Opus folder, program folder, then the configured index path.
    // With copies in "cwd" and "index" and a given user file, the first is passed over and "index"
    // is taken.
    for (const IndexCase &c : cases) {
        Board b;
        std::string data = b.folder("data");
        b.users(data + "USER.DAT", 2);
        std::map<std::string, std::string> where = {{"cwd", b.dir.path},
                                                    {"opus", b.folder("opus")},
                                                    {"program", b.folder("program")},
                                                    {"index", b.folder("bin")}};
        SET(*b.prog, opus_path, where["opus"]);
        set_field_text(b.prog->frame.program_dir, sizeof b.prog->frame.program_dir,
                       where["program"]);
        SET(*b.prog, index_path, where["index"]);
        SET(*b.prog, user_path, data);
        for (const std::string &place : c.places)
            write_file(where[place] + "USERNDX.EXE", "");
        // A given user file is found through user_path in the data folder. Otherwise a copy goes
        // into the current folder, so the database is found at the first place and only the index
        // search varies.
        if (c.user_given) {
            b.prog->frame.run_flags = RUN_USER_FILE_GIVEN;
        } else {
            b.users(b.dir.file("USER.DAT"), 2);
        }
        std::string out = run_captured([&] { locate_database(*b.prog); });
        if (c.found.empty()) {
            EXPECT_EQ(out, "Could NOT Locate USERNDX.EXE\n");
            EXPECT_EQ(std::string(b.prog->config.index_path), where["index"]);
        } else {
            EXPECT_EQ(out, "");
            // Compared as files instead of as texts, since the current folder may be spelled
            // differently from the scratch path.
            EXPECT_TRUE(dos_same_file(b.prog->config.index_path, where[c.found]))
                << c.found << " " << b.prog->config.index_path;
        }
    }
}

TEST(LocateDatabase, FallsBackToBoardPathAfterReadingParameterFile) {
    Board b;
    std::string data = b.folder("data");
    b.users(data + "USER.DAT", 4);
    PrmFields f;
    // The database is not in the current folder and no user_path is set, so this entry is the way
    // to it. The folder on disk is named in lower case, which the DOS path must match regardless.
    f.user_file_path = "C:\\DATA\\USER.DAT";
    write_file(b.dir.file("OPUS.PRM"), make_prm(f));
    SET(*b.prog, opus_path, "C:\\");
    SET(*b.prog, prm_file, "OPUS.PRM");
    std::string out = run_captured([&] { locate_database(*b.prog); });
    // The parameter file is read between the two index searches, as it may bring a new path. Both
    // fail here, and the second message differs from the first so that they can be told apart.
    EXPECT_EQ(out, "Could NOT Locate USERNDX.EXE\nStill Could NOT Locate USERNDX.EXE\n");
    EXPECT_STREQ(b.prog->config.user_path, "C:\\DATA\\");
    EXPECT_EQ(b.prog->store.record_count, 4);
    EXPECT_TRUE(b.prog->frame.live_database);
}

// The first search does not know the user path and reports a failure. The second tries it, finds
// the program beside the database and says nothing more, so one message is expected although the
// search succeeds.
TEST(LocateDatabase, SecondIndexSearchLooksInUserPath) {
    Board b;
    std::string data = b.folder("data");
    b.users(data + "USER.DAT", 1);
    write_file(data + "USERNDX.EXE", "");
    SET(*b.prog, user_path, data);
    std::string out = run_captured([&] { locate_database(*b.prog); });
    EXPECT_EQ(out, "Could NOT Locate USERNDX.EXE\n");
    EXPECT_EQ(std::string(b.prog->config.index_path), data);
}

TEST(LocateDatabase, FallsBackToProgramFolder) {
    Board b;
    std::string program = b.folder("program");
    b.users(program + "USER.DAT", 2);
    set_field_text(b.prog->frame.program_dir, sizeof b.prog->frame.program_dir, program);
    // The configured path leads to a folder that does not exist, so the search has to pass it by
    // before it reaches the program's own folder.
    SET(*b.prog, user_path, "C:\\NOWHERE\\");
    run_captured([&] { locate_database(*b.prog); });
    EXPECT_EQ(std::string(b.prog->config.user_path), program);
    EXPECT_EQ(b.prog->store.record_count, 2);
}

// A requested zap runs without an operator, so the question about creating a database is not
// asked. The run ends with 4, and no empty database is left behind.
TEST(LocateDatabase, MissingInBatchModeEndsWithFour) {
    Board b;
    b.prog->frame.run_flags = RUN_ZAP_REQUESTED;
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 4);
    EXPECT_NE(out.find("Error: USER.DAT NOT Found\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Could NOT Locate USERNDX.EXE\n"), std::string::npos) << out;
    EXPECT_FALSE(dos_exists(b.dir.file("USER.DAT")));
}

TEST(LocateDatabase, PathsOnAnUnmappedDriveNameItsVariable) {
    // The board's paths are on drive Q:, which has no folder: both searches and the batch end
    // say so next to their own messages.
    Board b;
    ScopedEnv q("DARO_DRIVE_Q", nullptr);
    SET(*b.prog, opus_path, "Q:\\OPUS\\");
    SET(*b.prog, index_path, "Q:\\OPUS\\");
    SET(*b.prog, user_path, "Q:\\OPUS\\");
    // Without a parameter file there is no message of its opening, so the output holds just the
    // two index searches and the final error.
    SET(*b.prog, prm_file, "");
    b.prog->frame.run_flags = RUN_ZAP_REQUESTED;
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 4);
    const std::string note = "Drive Q: is not mapped: set DARO_DRIVE_Q to its folder\n";
    // Position 0 means the output begins with the first search's message, directly followed by the
    // note. In the last check the note comes before the error, so the operator reads the cause
    // first.
    EXPECT_EQ(out.find("Could NOT Locate USERNDX.EXE\n" + note), 0u) << out;
    EXPECT_NE(out.find("Still Could NOT Locate USERNDX.EXE\n" + note), std::string::npos) << out;
    EXPECT_NE(out.find(note + "Error: USER.DAT NOT Found\n"), std::string::npos) << out;
}

TEST(LocateDatabase, CreatesDatabaseWhenAnsweredYes) {
    for (const char *answer : {"y", "Y", "xy"}) { // other keys are ignored
        Board b;
        use_key_script(*b.prog);
        // In "xy" the x must be skipped without being taken as a refusal, and the y that follows
        // must still count as the answer.
        script_keys(*b.prog, answer);
        std::optional<ProgramExit> exit;
        std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
        EXPECT_FALSE(exit.has_value()) << answer << " " << (exit ? exit->code : 0) << out;
        EXPECT_NE(out.find("USER.DAT NOT Found!\nCreate in Current Directory? [y,N] "),
                  std::string::npos)
            << out;
        std::string file = read_file(b.dir.file("USER.DAT"));
        // One record takes 1024 bytes, so the new database holds exactly one. The size is asserted
        // first because the checks below read at fixed positions.
        ASSERT_EQ(file.size(), 1024u);
        // The new-user record that was put in the buffer.
        EXPECT_EQ(file, record_bytes(b.prog->store.record_buffer));
        EXPECT_EQ(file.substr(0x300, 4), "OPUS");
        // The cast keeps the byte from being compared as a negative number where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(file[0x8A]), PRIV_NORMAL);
        EXPECT_EQ(std::string(b.prog->config.user_path), dos_current_dir());
        EXPECT_EQ(b.prog->store.record_count, 1);
        EXPECT_TRUE(b.prog->frame.live_database);
    }
}

// Enter and Esc count as No, the same as n. After the skipped x, N must still be accepted. The run
// ends with 1 and no file may have been created.
TEST(LocateDatabase, AnyOtherAnswerEndsWithOne) {
    for (const char *answer : {"n", "\r", "\x1b", "xN"}) {
        Board b;
        use_key_script(*b.prog);
        script_keys(*b.prog, answer);
        std::optional<ProgramExit> exit;
        run_captured([&] { locate_database(*b.prog); }, &exit);
        ASSERT_TRUE(exit.has_value()) << answer;
        EXPECT_EQ(exit->code, 1);
        EXPECT_FALSE(dos_exists(b.dir.file("USER.DAT")));
    }
}

TEST(LocateDatabase, FailedCreationEndsWithThree) {
    Board b;
    // The name contains a folder that does not exist, so the creation fails after the operator has
    // agreed to it.
    SET(*b.prog, user_file, "NODIR/U.DAT");
    use_key_script(*b.prog);
    script_keys(*b.prog, "y");
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 3);
    // The two messages follow each other without a line break: first the failed creation, then the
    // write error with which the run ends.
    EXPECT_NE(out.find("Could NOT Create NODIR/U.DAT!Error: Writing Record (0: NODIR/U.DAT)\n"),
              std::string::npos)
        << out;
}

TEST(LocateDatabase, DatabaseThatCannotBeOpenedEndsWithFive) {
    Board b;
    b.users(b.dir.file("USER.DAT"), 2);
    // Another handle holds the file and denies sharing. The search still finds the database by its
    // name, so the failure comes at the open and gives 5 instead of the 4 for a missing file.
    int holder = dos_open(b.dir.file("USER.DAT"), DOS_READ_WRITE | DOS_DENY_ALL, 0);
    ASSERT_GE(holder, 0);
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
    // Closed before the checks, because a failed ASSERT would leave the test with the file still
    // held.
    dos_close(holder);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 5);
    EXPECT_NE(out.find("Error: Opening " + dos_current_dir() + "USER.DAT\n"), std::string::npos)
        << out;
}

// A new database whose close reports a failed write ends the run as a failed write does.
TEST(LocateDatabase, AFailedCloseOfTheNewDatabaseEndsWithThree) {
    Board b;
    use_key_script(*b.prog);
    script_keys(*b.prog, "y");
    // Armed after the board is set up, so the close that fails is one made during the search. EIO
    // stands for a write that the system reports late.
    fault_arm(FAULT_CLOSE, EIO);
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { locate_database(*b.prog); }, &exit);
    fault_disarm();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 3);
    // The typed y is echoed as Y and the write error follows it directly. No message about the
    // creation appears in between, since the file itself could be created.
    EXPECT_NE(out.find("Create in Current Directory? [y,N] YError: Writing Record (0: USER.DAT)\n"),
              std::string::npos)
        << out;
}

} // namespace
