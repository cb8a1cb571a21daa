#include "console/screen_output.h"
#include "frame/command_line.h"
#include "frame/config_file.h"
#include "frame/run_end.h"
#include "platform/dos_file.h"
#include "platform/fault_seam.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

namespace {

// What one command line leaves in the run values.
struct ParseCase {
    std::vector<std::string> args;
    uint16_t run_flags;
    int16_t zap_days = 0;
    int16_t expire_days = 0;
    uint8_t priv_filter = 0;
    uint16_t sort_primary = 0;
    uint16_t sort_secondary = 0;
    uint16_t sort_start = 0;
    uint16_t sort_end = 0;
    bool key_message = false; // "Primary and Secondary Sort Keys CANNOT Match! " printed
};

constexpr uint16_t SORT = RUN_SORT_REQUESTED;

const ParseCase parse_cases[] = {
    // /O alone: privilege, descending, from record 2 to the end.
    {{"/O"}, SORT, 0, 0, 0, 0x8001, 0, 2, 0},
    {{"/ONL+,C"}, SORT, 0, 0, 0, 0x0004, 0x8008, 2, 0},
    {{"/OP,,5,40"}, SORT, 0, 0, 0, 0x8001, 0, 5, 40},
    {{"/OP,P+"}, 0, 0, 0, 0, 0x8001, 0x0001, 2, 0, true},
    {{"/OX"}, 0, 0, 0, 0, 0x8000, 0, 2, 0, true},
    {{"/OX+,N"}, 0, 0, 0, 0, 0x0000, 0x8004, 2, 0},
    {{"/OX,N"}, SORT, 0, 0, 0, 0x8000, 0x8004, 2, 0},
    {{"/OAF-,#A,3"}, SORT, 0, 0, 0, 0x8080, 0x0200, 3, 0},
    {{"/ONF,AL+,7,9"}, SORT, 0, 0, 0, 0x8002, 0x0100, 7, 9},
    {{"/ON+,A"}, SORT, 0, 0, 0, 0x0004, 0x8100, 2, 0},
    {{"/OT,B"}, SORT, 0, 0, 0, 0x9000, 0x8800, 2, 0},
    {{"/OH,P,0,9"}, 0, 0, 0, 0, 0x8040, 0x8001, 0, 9},
    {{"/OC,,12"}, SORT, 0, 0, 0, 0x8008, 0, 12, 0},
    {{"/Z"}, RUN_ZAP_REQUESTED},
    {{"/Z3"}, RUN_ZAP_REQUESTED, 0},
    {{"/Z5"}, RUN_ZAP_REQUESTED, 5},
    {{"/ZE30"}, RUN_ZAP_REQUESTED | RUN_ZAP_CHECK_EXPIRY, 30},
    {{"/ZE"}, RUN_ZAP_REQUESTED | RUN_ZAP_CHECK_EXPIRY, 0},
    {{"/Z65541"}, RUN_ZAP_REQUESTED, 5},     // kept to 16 bits
    {{"/Z40000"}, RUN_ZAP_REQUESTED, 0},     // negative as 16 bits: below 5
    {{"/Z30", "/Z"}, RUN_ZAP_REQUESTED, 30}, // without digits the value stays
    {{"/E"}, RUN_EXPIRE_REQUESTED, 0, 0},
    {{"/E+"}, RUN_EXPIRE_REQUESTED | RUN_EXPIRE_PLUS, 0, 0},
    {{"/E30"}, RUN_EXPIRE_REQUESTED, 0, 30},
    {{"/E30+"}, RUN_EXPIRE_REQUESTED | RUN_EXPIRE_PLUS, 0, 30},
    {{"/E+45"}, RUN_EXPIRE_REQUESTED | RUN_EXPIRE_PLUS, 0, 45},
    {{"/E4"}, RUN_EXPIRE_REQUESTED, 0, 0},
    {{"/P"}, RUN_PRIV_ONLY, 0, 0, 0},
    {{"/PX"}, RUN_PRIV_ONLY, 0, 0, 0},
    {{"/PX+"}, RUN_PRIV_AND_ABOVE, 0, 0, 0},
    {{"/PN-"}, RUN_PRIV_AND_BELOW, 0, 0, 0x50},
    {{"/PS+"}, RUN_PRIV_AND_ABOVE, 0, 0, 0xD0},
    {{"/PH"}, RUN_PRIV_ONLY, 0, 0, 0xE0},
    {{"/pt"}, RUN_PRIV_ONLY, 0, 0, 0x10},
    {{"/PD+", "/PL"}, RUN_PRIV_ONLY, 0, 0, 0x40}, // the last /P decides
    {{"/NS"}, RUN_NO_AUTOSAVE},
    {{"-ns"}, RUN_NO_AUTOSAVE},
    {{"NS"}, RUN_NO_AUTOSAVE},
    // The three batch options together, in any order.
    {{"/O", "/Z10", "/E20"},
     RUN_SORT_REQUESTED | RUN_ZAP_REQUESTED | RUN_EXPIRE_REQUESTED,
     10,
     20,
     0,
     0x8001,
     0,
     2,
     0},
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, SetsRunValues) {
    const ParseCase &c = GetParam();
    TempDir dir;
    auto prog = make_frame_program(dir);
    ArgList args(c.args);
    std::string out = run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); });
    const FrameState &f = prog->frame;
    EXPECT_EQ(f.run_flags, c.run_flags);
    EXPECT_EQ(f.zap_days, c.zap_days);
    EXPECT_EQ(f.expire_days, c.expire_days);
    EXPECT_EQ(f.priv_filter, c.priv_filter);
    EXPECT_EQ(f.sort_primary, c.sort_primary);
    EXPECT_EQ(f.sort_secondary, c.sort_secondary);
    EXPECT_EQ(f.sort_start, c.sort_start);
    EXPECT_EQ(f.sort_end, c.sort_end);
    EXPECT_EQ(out, c.key_message ? "\nPrimary and Secondary Sort Keys CANNOT Match! " : "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ParseTable, testing::ValuesIn(parse_cases));

// What a video option leaves in option_flags, from a start with every video bit set.
struct VideoCase {
    std::string arg;
    uint16_t option_flags;
};

const VideoCase video_cases[] = {
    {"/VC", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_COLOR},
    {"-vc", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_COLOR},
    {"VC", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_COLOR},
    {"/VM", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_MONO},
    {"/VD", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_DOS},
    {"/VB", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_BIOS},
    {"/VA", 0x0100},
    {"/VX", 0x013F | OPT_CONVERT_GRAPHICS},
    {"/VCX", 0x0100 | OPT_VIDEO_FORCED | OPT_VIDEO_COLOR}, // only two characters are read
};

class VideoTable : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoTable, ReplacesVideoBits) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    prog->config.option_flags = 0x013F;
    ArgList args({GetParam().arg});
    parse_command_line(*prog, args.argc(), args.argv());
    EXPECT_EQ(prog->config.option_flags, GetParam().option_flags);
    EXPECT_EQ(prog->frame.run_flags, 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, VideoTable, testing::ValuesIn(video_cases));

const char usage_text[] =
    "\nUse as:\n  DARO [<opt>] [<opt>] [...]\n\nWhere <opt> is one of the following:\n"
    " /VM force Mono mode       /VC force Color mode  /VA AutoDetect Video\n"
    " /VD force DOS Writes      /VB force BIOS Writes /VX Translate IBM Graphics\n"
    " /Z[E][days] Zap database  /P{priv}[+/-]         /Ud:\\path\\[filename]\n"
    " /I  Install/Reconfigure                         /E[days[+]] Expiration Reset\n"
    " /O{1st}{order},{2nd}{order}[,start,end] Sort    /NS No AutoSave\n\n"
    "-> Values in []'s are optional.\n"
    "   Values in {}'s are the first letter of a selected field.\n\n"
    "See documentation for more details.\n";

class UsageTable : public testing::TestWithParam<std::string> {};

TEST_P(UsageTable, UnknownOptionPrintsUsageAndExitsWithOne) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    ArgList args({"/Z", GetParam(), "/O"});
    std::optional<ProgramExit> exit;
    std::string out =
        run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_TRUE(exit->plain);
    EXPECT_EQ(out, usage_text);
    // Options before the bad one were read, those after it were not.
    EXPECT_EQ(prog->frame.run_flags, RUN_ZAP_REQUESTED);
    // The plain end prints no error-level line.
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(finish_run(*prog, *exit), 1); }), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageTable,
                         testing::Values("/V", "/VQ", "/X", "", "/", "-", "//Z", "#"));

// What /U leaves in user_path and user_file, from C:\OPUS\ and USER.DAT.
struct UserCase {
    std::string arg;
    std::string user_path;
    std::string user_file;
};

const UserCase user_cases[] = {
    {"/UC:\\BBS\\", "C:\\BBS\\", "USER.DAT"},
    {"/UC:\\BBS\\USERS.DAT", "C:\\BBS\\", "USERS.DAT"},
    {"/uc:\\bbs\\users.dat", "C:\\BBS\\", "USERS.DAT"},
    {"/UC:\\BBS\\1USER.DAT", "C:\\BBS\\", "USER.DAT"}, // no letter after the backslash
    {"/UD:USERS.DAT", "D:", "USERS.DAT"},
    {"/UD:", "D:", "USER.DAT"},
    {"/UUSERS.DAT", "C:\\OPUS\\", "USERS.DAT"}, // no such file here: the path stays
    {"/U/srv/bbs/users.dat", "/SRV/BBS/", "USERS.DAT"},
    {"/U", "C:\\OPUS\\", ""},
};

class UserTable : public testing::TestWithParam<UserCase> {};

TEST_P(UserTable, SetsPathAndName) {
    TempDir dir;
    ScopedCwd cwd(dir.path);
    auto prog = make_frame_program(dir);
    set_field_text(prog->config.user_path, sizeof prog->config.user_path, "C:\\OPUS\\");
    set_field_text(prog->config.user_file, sizeof prog->config.user_file, "USER.DAT");
    ArgList args({GetParam().arg});
    std::string out = run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); });
    EXPECT_EQ(prog->config.user_path, GetParam().user_path);
    EXPECT_EQ(prog->config.user_file, GetParam().user_file);
    EXPECT_EQ(prog->frame.run_flags, RUN_USER_FILE_GIVEN);
    EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UserTable, testing::ValuesIn(user_cases));

TEST(CommandLine, UserFileInCurrentFolderClearsPath) {
    TempDir dir;
    ScopedCwd cwd(dir.path);
    write_file(dir.file("USERS.DAT"), "");
    auto prog = make_frame_program(dir);
    set_field_text(prog->config.user_path, sizeof prog->config.user_path, "C:\\OPUS\\");
    ArgList args({"/UUSERS.DAT"});
    parse_command_line(*prog, args.argc(), args.argv());
    EXPECT_STREQ(prog->config.user_path, "");
    EXPECT_STREQ(prog->config.user_file, "USERS.DAT");
}

TEST(CommandLine, OverlongUserValueIsCutWithMessage) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    std::string folder = "C:\\" + std::string(70, 'D') + "\\";
    ArgList args({"/U" + folder + "AVERYLONGUSERFILE.DAT"});
    std::string out = run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); });
    EXPECT_EQ(std::string(prog->config.user_path), folder.substr(0, 59));
    EXPECT_EQ(std::string(prog->config.user_file), "AVERYLONGUSE");
    EXPECT_EQ(out, "\n/U Value Too Long, Cut To: " + folder.substr(0, 59) + "AVERYLONGUSE\n");
}

// /I runs the installation dialog on the spot, before the options after it are read, and
// parsing goes on once it is accepted: the dialog saves the settings as they stand before /VC
// (still autodetect), and /VC and /NS take effect afterwards.
TEST(CommandLine, InstallOptionKeepsParsing) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    write_file(dir.file("DARO.INI"), make_config_v2(ConfigFields()));
    run_captured([&] { ASSERT_EQ(load_config(*prog), 0); });
    prog->config.inactivity_seconds = 300; // reaches the file only through the dialog's save
    use_key_script(*prog);
    ScreenCapture capture;
    attach_screen_capture(*prog, capture);
    script_keys(*prog, "\r", 1); // Enter at "Change which item?": accept
    ArgList args({"/I", "/VC", "/NS"});
    std::optional<ProgramExit> exit;
    run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); }, &exit);
    ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
    EXPECT_EQ(screen_text_at(*prog, 1, 1, 38), "   --=={ DARO v1.17 Installation }==--");
    std::string ini = read_file(dir.file("DARO.INI"));
    ASSERT_GE(ini.size(), 120u);
    EXPECT_EQ(get_le16(ini, 18), 300);
    EXPECT_EQ(get_le16(ini, 6), OPT_AUTO_SAVE) << "saved before /VC was read";
    EXPECT_EQ(prog->config.option_flags, OPT_AUTO_SAVE | OPT_VIDEO_FORCED | OPT_VIDEO_COLOR);
    EXPECT_EQ(prog->frame.run_flags, RUN_NO_AUTOSAVE);
}

// /NS before /I is already in force when the dialog is accepted: its save writes nothing.
TEST(CommandLine, NoAutoSaveBeforeInstallKeepsTheFile) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    std::string before = make_config_v2(ConfigFields());
    write_file(dir.file("DARO.INI"), before);
    run_captured([&] { ASSERT_EQ(load_config(*prog), 0); });
    prog->config.inactivity_seconds = 300; // would be saved if the save wrote anything
    use_key_script(*prog);
    ScreenCapture capture;
    attach_screen_capture(*prog, capture);
    script_keys(*prog, "\r", 1);
    ArgList args({"/NS", "/I", "/Z"});
    std::optional<ProgramExit> exit;
    run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); }, &exit);
    ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
    EXPECT_EQ(read_file(dir.file("DARO.INI")), before);
    EXPECT_EQ(prog->frame.run_flags, RUN_NO_AUTOSAVE | RUN_ZAP_REQUESTED);
}

// Without a terminal (a batch file started from cron, say) /I cannot be answered: the run ends
// with code 1 at once, before the options after it are read, and the file is left alone.
TEST(CommandLine, InstallOptionWithoutTerminalEndsTheRun) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    std::string before = make_config_v2(ConfigFields());
    write_file(dir.file("DARO.INI"), before);
    ArgList args({"/I", "/Z"});
    std::optional<ProgramExit> exit;
    std::string out =
        run_captured([&] { parse_command_line(*prog, args.argc(), args.argv()); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_NE(out.find("installation dialog of DARO needs a terminal"), std::string::npos) << out;
    EXPECT_EQ(prog->frame.run_flags, 0) << "/Z after /I was not read";
    EXPECT_EQ(read_file(dir.file("DARO.INI")), before);
}

TEST(RunBatch, ReturnsAtOnceWithoutBatchRequest) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    prog->frame.run_flags = RUN_NO_AUTOSAVE | RUN_USER_FILE_GIVEN;
    prog->store.db_handle =
        dos_open(dir.file("USER.DAT"), DOS_READ_WRITE | DOS_CREATE, DOS_PERM_READ | DOS_PERM_WRITE);
    ASSERT_GE(prog->store.db_handle, 0);
    EXPECT_EQ(run_captured([&] { run_batch(*prog); }), "");
    EXPECT_GE(prog->store.db_handle, 0);
    dos_close(prog->store.db_handle);
}

TEST(RunBatch, EndsWithExitZeroAfterClosingAndSaving) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    write_file(dir.file("DARO.INI"), "");
    write_file(dir.file("USER.DAT"), std::string(5 * 1024, '\0'));
    prog->config.option_flags = OPT_AUTO_SAVE;
    prog->config.indexed_record_count = 5;
    prog->frame.run_flags = RUN_EXPIRE_REQUESTED | RUN_ZAP_REQUESTED | RUN_SORT_REQUESTED;
    set_field_text(prog->config.user_path, sizeof prog->config.user_path, dir.path);
    set_field_text(prog->config.user_file, sizeof prog->config.user_file, "USER.DAT");
    prog->frame.sort_primary = SORT_PRIVILEGE | SORT_DESCENDING;
    prog->frame.sort_start = 2;
    prog->store.db_handle = dos_open(dir.file("USER.DAT"), DOS_READ_WRITE, 0);
    prog->store.record_count = 5;
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { run_batch(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_TRUE(exit->plain);
    EXPECT_EQ(prog->store.db_handle, -1);
    EXPECT_EQ(prog->frame.sort_end, 5); // the batch sort runs to the last record
    // Expiration reset (no day count), zap and sort each leave their lines, in that order,
    // then the end and the save.
    EXPECT_EQ(out.substr(0, 27), "\nNo Expiration Day Count! \n") << out;
    size_t sort = out.find("Sorting Records 2 to 5 by Descending Privilege");
    ASSERT_NE(sort, std::string::npos) << out;
    EXPECT_NE(out.find(" No Records Moved. \n\n", sort), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 21), "\n\nSaving Options... \n");
    std::string ini = read_file(dir.file("DARO.INI"));
    ASSERT_GE(ini.size(), 120u);
    EXPECT_EQ(ini.substr(0, 4), "DARO");
    EXPECT_EQ(get_le16(ini, 16), 5);
}

TEST(RunBatch, NoAutoSaveWritesNothing) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    write_file(dir.file("DARO.INI"), "untouched");
    prog->config.option_flags = OPT_AUTO_SAVE;
    prog->frame.run_flags = RUN_ZAP_REQUESTED | RUN_NO_AUTOSAVE;
    prog->frame.sort_end = 0;
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { run_batch(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(out, "Save File and Database Names Match!  Aborting Purge. \n\n\n");
    EXPECT_EQ(read_file(dir.file("DARO.INI")), "untouched");
    EXPECT_EQ(prog->frame.sort_end, 0); // no sort was asked for
}

// A batch run whose database cannot be closed cleanly may have lost records: no exit code 0.
TEST(RunBatch, AFailedCloseOfTheDatabaseEndsWithThree) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    write_file(dir.file("USER.DAT"), std::string(5 * 1024, '\0'));
    set_field_text(prog->config.user_file, sizeof prog->config.user_file, "USER.DAT");
    prog->config.indexed_record_count = 5;
    prog->frame.run_flags = RUN_EXPIRE_REQUESTED;
    prog->store.db_handle = dos_open(dir.file("USER.DAT"), DOS_READ_WRITE, 0);
    prog->store.record_count = 5;
    prog->store.current_record = 1;
    fault_arm(FAULT_CLOSE, EIO);
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { run_batch(*prog); }, &exit);
    fault_disarm();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 3);
    EXPECT_EQ(prog->store.db_handle, -1);
    // The reset's own line first (no day count is given), then the failed close at the end.
    EXPECT_EQ(out, "\nNo Expiration Day Count! \n\n\nError Closing USER.DAT! Error: Writing Record "
                   "(1: USER.DAT)\n");
}

} // namespace
