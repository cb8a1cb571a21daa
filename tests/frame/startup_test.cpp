// Start-up: the program's location, the OPUS and TZ variables, the screen check, the ANSI
// probe, the index check, and whole runs of the frame over a small board with scripted keys.
#include "console/key_input.h"
#include "console/screen_output.h"
#include "frame/config_file.h"
#include "frame/startup.h"
#include "platform/break_guard.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/records.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The text with letters a-z upper-cased.
std::string upper(std::string s) {
    // Works on ASCII letters alone, where lower and upper case lie 32 apart: 'a' is 97 and becomes
    // 65. Other bytes, such as those of UTF-8 letters, stay as they are whatever the locale.
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// True when some row of the live screen holds text.
bool screen_shows(Program &prog, const std::string &text) {
    // Rows and columns count from 1. Rows are searched one by one, so a text that wraps onto the
    // next row is not found.
    for (int row = 1; row <= screen_rows(prog); row++)
        if (screen_text_at(prog, 1, row, screen_columns(prog)).find(text) != std::string::npos)
            return true;
    return false;
}

// Every row of the live screen, for failure messages.
std::string screen_dump(Program &prog) {
    std::string out;
    for (int row = 1; row <= screen_rows(prog); row++)
        out += screen_text_at(prog, 1, row, screen_columns(prog)) + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Program location

TEST(ProgramLocation, FolderAndNameFromAPath) {
    // The folder runs up to and including the last separator, of either kind, and is upper-cased.
    // The name loses its last extension only, so "my.prog.exe" gives MY.PROG, and is then cut to
    // eight characters, so VERYLONGNAME gives VERYLONG. When nothing is left, as for "/opt/x/" or
    // ".hidden", the name falls back to DARO.
    struct Case {
        const char *argv0;
        const char *dir;
        const char *name;
    } cases[] = {
        {"C:\\BBS\\DARO.EXE", "C:\\BBS\\", "DARO"},
        {"c:\\bbs\\tools\\daro", "C:\\BBS\\TOOLS\\", "DARO"},
        {"/usr/local/bin/daro", "/USR/LOCAL/BIN/", "DARO"},
        {"/opt/x/verylongname.exe", "/OPT/X/", "VERYLONG"},
        {"/opt/x/my.prog.exe", "/OPT/X/", "MY.PROG"},
        {"/opt/x/", "/OPT/X/", "DARO"},
        {"/opt/x/.hidden", "/OPT/X/", "DARO"},
    };
    for (const Case &c : cases) {
        auto prog = make_program();
        set_program_location(*prog, c.argv0);
        EXPECT_STREQ(prog->frame.program_dir, c.dir) << c.argv0;
        EXPECT_STREQ(prog->frame.program_name, c.name) << c.argv0;
    }
}

TEST(ProgramLocation, RelativePathIsMadeAbsoluteFromTheCurrentFolder) {
    TempDir dir;
    // The mixed-case name shows that the part taken from argv[0] is upper-cased too.
    std::filesystem::create_directory(dir.file("Build"));
    // Has to come before the table, because its rows call dos_current_dir() while they are built.
    // That result ends in a separator, which is why "BUILD/" can be appended directly.
    ScopedCwd cwd(dir.path);
    struct Case {
        const char *argv0;
        std::string dir;
    } cases[] = {
        {"./daro", dos_current_dir()},
        {"Build/daro", dos_current_dir() + "BUILD/"},
        {"./Build/daro", dos_current_dir() + "BUILD/"},
    };
    for (const Case &c : cases) {
        auto prog = make_program();
        set_program_location(*prog, c.argv0);
        EXPECT_EQ(std::string(prog->frame.program_dir), c.dir) << c.argv0;
        EXPECT_STREQ(prog->frame.program_name, "DARO") << c.argv0;
    }
}

TEST(ProgramLocation, BareNameUsesTheRunningExecutable) {
    // Started through PATH, argv[0] holds no folder: the folder is the executable's own, not
    // a folder named like the program.
    std::string exe = process_executable_path();
    // With an empty path the expected folder and name below would be meaningless.
    ASSERT_FALSE(exe.empty());
    std::string folder = upper(exe.substr(0, exe.find_last_of('/') + 1));
    // The name follows the same eight-character limit as one taken from argv[0].
    std::string name = upper(exe.substr(exe.find_last_of('/') + 1)).substr(0, 8);
    // A bare name, an empty string and a null pointer are treated alike: none of them tells where
    // the program lies.
    for (const char *argv0 : {"daro", "", static_cast<const char *>(nullptr)}) {
        auto prog = make_program();
        set_program_location(*prog, argv0);
        // A build folder may be longer than the field, where the current-folder fallback applies
        // instead. The strict comparison leaves room for the terminating zero.
        if (folder.size() < sizeof prog->frame.program_dir) {
            EXPECT_EQ(std::string(prog->frame.program_dir), folder);
        }
        EXPECT_EQ(std::string(prog->frame.program_name), name);
    }
}

TEST(ProgramLocation, UpperCasedLinuxFolderStillFindsItsFiles) {
    TempDir dir; // its name holds lower-case letters
    write_file(dir.file("DARO.INI"), "x");
    write_file(dir.file("other.dat"), "y");
    auto prog = make_program();
    set_program_location(*prog, (dir.path + "daro").c_str());
    std::string folder = prog->frame.program_dir;
    // On a case-sensitive file system no folder has this spelling, so the checks below depend on
    // names being matched without regard to case.
    EXPECT_EQ(folder, upper(dir.path));
    EXPECT_TRUE(dos_exists(config_file_path(*prog))) << config_file_path(*prog);
    EXPECT_TRUE(dos_exists(folder + "OTHER.DAT"));
    // read_file needs the real spelling, so the stored path is mapped first. The content proves
    // that the mapping reached the file written above.
    EXPECT_EQ(read_file(map_dos_path(config_file_path(*prog)).path), "x");
}

TEST(ProgramLocation, FolderTooLongForItsFieldFallsBackToTheCurrentFolder) {
    // One slash, 70 letters and one slash make 72 characters, the first number in the expected
    // note; 59 is the longest folder that is accepted.
    std::string folder = "/" + std::string(70, 'a') + "/";
    auto prog = make_program();
    std::string out = run_captured([&] { set_program_location(*prog, (folder + "daro").c_str()); });
    // An empty folder stands for the current one. The folder is dropped whole and not cut, since a
    // cut path would name some other place.
    EXPECT_STREQ(prog->frame.program_dir, "");
    EXPECT_STREQ(prog->frame.program_name, "DARO");
    EXPECT_NE(out.find("Program Folder Too Long (72 > 59)"), std::string::npos) << out;
    EXPECT_NE(out.find("Using the Current Folder."), std::string::npos) << out;
}

// ---------------------------------------------------------------------------------------------
// OPUS and TZ

TEST(OpusVariable, SplitsIntoPathAndParameterFile) {
    // The value is split after its last separator and upper-cased. A file part without an
    // extension gets ".PRM", so "opus" becomes OPUS.PRM and a value ending in a separator leaves
    // just ".PRM". Without a separator the whole value becomes the path and the configured file is
    // kept. An empty value counts as set: it clears the path and prints no note.
    struct Case {
        const char *value;
        const char *opus_path;
        const char *prm_file;
    } cases[] = {
        {"C:\\OPUS\\", "C:\\OPUS\\", ".PRM"},
        {"c:\\opus\\opus", "C:\\OPUS\\", "OPUS.PRM"},
        {"C:\\OPUS\\BBS.CFG", "C:\\OPUS\\", "BBS.CFG"},
        {"C:\\OPUS.PRM", "C:\\", "OPUS.PRM"},
        {"/srv/bbs/opus.prm", "/SRV/BBS/", "OPUS.PRM"},
        {"C:", "C:", "MINE.PRM"}, // no separator: the configured file stays
        {"", "", "MINE.PRM"},
    };
    for (const Case &c : cases) {
        ScopedEnv opus("OPUS", c.value);
        auto prog = make_program();
        // Old values in both fields let a row show which of them the variable replaces and which
        // it leaves alone.
        set_field_text(prog->config.opus_path, sizeof prog->config.opus_path, "D:\\OLD\\");
        set_field_text(prog->config.prm_file, sizeof prog->config.prm_file, "MINE.PRM");
        std::string out = run_captured([&] { apply_opus_variable(*prog); });
        EXPECT_EQ(out, "") << c.value;
        EXPECT_STREQ(prog->config.opus_path, c.opus_path) << c.value;
        EXPECT_STREQ(prog->config.prm_file, c.prm_file) << c.value;
    }
}

TEST(OpusVariable, ValueTooLongIsCutWithANote) {
    // The path is 3 + 70 + 1 = 74 characters. Its first 59 are kept, that is "C:\\" and 56
    // letters, so the closing separator is lost.
    std::string path = "C:\\" + std::string(70, 'B') + "\\";
    ScopedEnv opus("OPUS", (path + "OPUS.PRM").c_str());
    auto prog = make_program();
    std::string out = run_captured([&] { apply_opus_variable(*prog); });
    EXPECT_EQ(std::string(prog->config.opus_path), path.substr(0, 59));
    // The file name survives whole, so the value is split before the path is cut.
    EXPECT_STREQ(prog->config.prm_file, "OPUS.PRM");
    EXPECT_NE(out.find("\nOPUS Value Too Long, Cut To: "), std::string::npos) << out;
}

TEST(OpusVariable, UnsetNamesTheConfiguredFile) {
    ScopedEnv opus("OPUS", nullptr);
    auto prog = make_program();
    std::string out = run_captured([&] { apply_opus_variable(*prog); });
    EXPECT_EQ(out, "\nOPUS Environment Variable NOT Set!\n");
    // The first call had no configured path or file to name, so it printed the note alone. With
    // both fields filled, the second call adds the "Using:" line.
    set_field_text(prog->config.opus_path, sizeof prog->config.opus_path, "C:\\OPUS\\");
    set_field_text(prog->config.prm_file, sizeof prog->config.prm_file, "OPUS.PRM");
    out = run_captured([&] { apply_opus_variable(*prog); });
    EXPECT_EQ(out, "\nOPUS Environment Variable NOT Set!\n  Using: C:\\OPUS\\OPUS.PRM\n");
    EXPECT_STREQ(prog->config.opus_path, "C:\\OPUS\\");
}

// The zone comes from the configuration, or is PST08 when that field is empty. It has to reach the
// process environment, where the C library's time functions look it up, and not just the printed
// note.
TEST(TzVariable, UnsetPutsTheConfiguredZoneInForce) {
    struct Case {
        const char *time_zone;
        const char *used;
    } cases[] = {{"EST5EDT", "EST5EDT"}, {"", "PST08"}};
    for (const Case &c : cases) {
        ScopedEnv tz("TZ", nullptr);
        auto prog = make_program();
        set_field_text(prog->config.time_zone, sizeof prog->config.time_zone, c.time_zone);
        std::string out = run_captured([&] { apply_tz_variable(*prog); });
        EXPECT_EQ(out, std::string("TZ Environment Variable NOT Set! (TimeZone)\n  Using: ") +
                           c.used + "\n");
        ASSERT_NE(std::getenv("TZ"), nullptr);
        EXPECT_STREQ(std::getenv("TZ"), c.used);
        // Allows five seconds between the call and this check, so a slow machine does not fail the
        // test.
        EXPECT_NEAR(static_cast<double>(prog->frame.start_time),
                    static_cast<double>(std::time(nullptr)), 5);
    }
}

TEST(TzVariable, SetIsUsedAsItIs) {
    ScopedEnv tz("TZ", "CET-1CEST");
    auto prog = make_program();
    set_field_text(prog->config.time_zone, sizeof prog->config.time_zone, "EST5EDT");
    std::string out = run_captured([&] { apply_tz_variable(*prog); });
    EXPECT_EQ(out, "");
    EXPECT_STREQ(std::getenv("TZ"), "CET-1CEST");
    // In a TZ value a negative offset lies east of Greenwich, so CET-1 is one hour ahead. The hour
    // shows that the zone is in force in the time functions and not merely left in the
    // environment.
    struct tm t = clock_local_time(0); // 1970-01-01 00:00 UTC is 01:00 in CET
    EXPECT_EQ(t.tm_hour, 1);
}

// ---------------------------------------------------------------------------------------------
// Screen check

TEST(ScreenCheck, RefusesScreensBelow80By25) {
    // The limits are tried from both sides: 79 columns and 24 rows are refused, exactly 80 by 25
    // is accepted. The width is checked first, so 40 by 10 reports the width alone although both
    // are too small.
    struct Case {
        int columns, rows;
        const char *message; // nullptr: accepted
    } cases[] = {
        {79, 25, "\nScreen width must be at least\n80 characters wide!\n"},
        {40, 10, "\nScreen width must be at least\n80 characters wide!\n"},
        {80, 24, "\nScreen height must be at least\n25 lines high!\n"},
        {80, 25, nullptr},
        {132, 50, nullptr},
    };
    for (const Case &c : cases) {
        auto prog = make_program();
        std::optional<ProgramExit> exit;
        std::string out = run_captured([&] { check_screen_size(*prog, c.columns, c.rows); }, &exit);
        // An accepted size has to be silent and return to the caller.
        if (c.message == nullptr) {
            EXPECT_FALSE(exit.has_value()) << c.columns << "x" << c.rows;
            EXPECT_EQ(out, "");
            continue;
        }
        ASSERT_TRUE(exit.has_value()) << c.columns << "x" << c.rows;
        EXPECT_EQ(exit->code, 1);
        EXPECT_TRUE(exit->plain) << "no error-level line";
        EXPECT_EQ(out, c.message);
    }
}

TEST(ScreenCheck, UsesTheSizeOfTheTerminalTheScreenGoesTo) {
    auto prog = make_program();
    ScreenCapture capture;
    use_key_script(*prog);
    // Standard output is captured in this test, so the width of 79 can come only from the attached
    // test terminal.
    attach_screen_capture(*prog, capture, 79, 30);
    std::optional<ProgramExit> exit;
    run_captured([&] { check_screen(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    // The message is looked for on the test terminal, because that is where console text goes once
    // a screen is attached.
    EXPECT_TRUE(screen_shows(*prog, "80 characters wide!")) << screen_dump(*prog);

    auto good = make_program();
    ScreenCapture capture2;
    use_key_script(*good);
    attach_screen_capture(*good, capture2, 80, 25);
    // Clears the ending left by the narrow screen, so the check below tells of the second run
    // alone.
    exit.reset();
    run_captured([&] { check_screen(*good); }, &exit);
    EXPECT_FALSE(exit.has_value());
}

TEST(ScreenCheck, NoTerminalIsAClearEndNotAWait) {
    auto prog = make_program();
    // The message starts with the program's name, which is normally set from argv[0] during
    // start-up.
    set_field_text(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
    std::optional<ProgramExit> exit;
    // Standard output is captured here, so it is no terminal.
    std::string out = run_captured([&] { check_screen(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_TRUE(exit->plain);
    EXPECT_EQ(out, "\nDARO needs a terminal to edit: standard input and output must both be "
                   "one.\n  Batch runs (/E, /Z, /O) need none.\n");
}

// ---------------------------------------------------------------------------------------------
// ANSI probe

// A program on a test terminal that answers the cursor-position request when answer is set.
struct ProbeRun {
    std::unique_ptr<Program> prog = make_program();
    ScreenCapture capture;
    // Counts the cursor-position requests, so a test can tell a probe without an answer from no
    // probe at all.
    int requests = 0;

    ProbeRun(uint16_t video_bits, bool answer) {
        Program &p = *prog;
        use_key_script(p);
        attach_screen_capture(p, capture);
        set_field_text(p.frame.program_name, sizeof p.frame.program_name, "DARO");
        p.config.option_flags = video_bits;
        // A copy of the sink that the capture installed. The wrapper below calls it first, so the
        // test screen still receives what the program sends.
        auto keep = p.screen.renderer.sink;
        // The lambda keeps a pointer to this object, so a ProbeRun has to stay where it was built
        // as long as its program can write.
        p.screen.renderer.sink = [this, keep, answer](const char *data, size_t size) {
            keep(data, size);
            // The request is recognised only when it arrives whole in a single write to the sink.
            if (std::string_view(data, size).find("\x1b[6n") == std::string_view::npos) return;
            requests++;
            // The reply has the standard form of a cursor report, here row 4 and column 31. It
            // enters by the key input, as it would from a real terminal.
            if (answer) push_typeahead(*prog, "\x1b[4;31R");
        };
    }
};

TEST(AnsiProbe, TerminalAnswerSetsAnsiPresent) {
    ProbeRun run(OPT_VIDEO_FORCED | OPT_VIDEO_DOS, true);
    push_typeahead(*run.prog, "xyz"); // typed ahead: drained first, no answer
    run_captured([&] { ansi_probe(*run.prog); });
    EXPECT_EQ(run.requests, 1);
    EXPECT_TRUE(run.prog->frame.run_flags & RUN_ANSI_PRESENT);
    EXPECT_TRUE(screen_shows(*run.prog, "Checking for ANSI Response... ANSI Response Detected."))
        << screen_dump(*run.prog);
    EXPECT_FALSE(screen_shows(*run.prog, "It is recommend"));
    // The probe has to take the whole reply out of the input. Anything left over would reach the
    // editor as keystrokes.
    EXPECT_FALSE(key_waiting(*run.prog)) << "the answer is no key";
}

TEST(AnsiProbe, NoAnswerAdvisesInPlainDosModeOnly) {
    // Both modes send the request and report the missing answer; the advice about a driver belongs
    // to the plain DOS method alone.
    struct Case {
        uint16_t bits;
        bool advice;
    } cases[] = {
        {OPT_VIDEO_FORCED | OPT_VIDEO_DOS, true},
        {OPT_VIDEO_FORCED | OPT_VIDEO_DOS_VARIANT, false},
    };
    for (const Case &c : cases) {
        ProbeRun run(c.bits, false);
        push_typeahead(*run.prog, "\x1b"); // an Esc typed before the probe is not an answer
        run_captured([&] { ansi_probe(*run.prog); });
        EXPECT_EQ(run.requests, 1);
        EXPECT_FALSE(run.prog->frame.run_flags & RUN_ANSI_PRESENT);
        EXPECT_TRUE(screen_shows(*run.prog, "NO ANSI Response Detected."))
            << screen_dump(*run.prog);
        EXPECT_EQ(screen_shows(*run.prog,
                               "It is recommend not to use DARO in DOS mode without an ANSI "
                               "driver!"),
                  c.advice)
            << screen_dump(*run.prog);
    }
}

TEST(AnsiProbe, OtherMethodsMakeNoProbe) {
    // The terminal here would answer, so a stray probe would set RUN_ANSI_PRESENT as well as raise
    // the request count.
    for (uint16_t bits :
         {0, OPT_VIDEO_FORCED | OPT_VIDEO_COLOR, OPT_VIDEO_FORCED | OPT_VIDEO_BIOS}) {
        ProbeRun run(bits, true);
        run_captured([&] { ansi_probe(*run.prog); });
        EXPECT_EQ(run.requests, 0) << bits;
        EXPECT_FALSE(run.prog->frame.run_flags & RUN_ANSI_PRESENT);
        EXPECT_FALSE(screen_shows(*run.prog, "ANSI"));
    }
}

// ---------------------------------------------------------------------------------------------
// Index check

TEST(IndexCheck, MissingIndexFileAsksForAnIndexRun) {
    TempDir dir;
    auto prog = make_program();
    // Stored in upper case, as the program keeps its paths, so the lookup also has to find the
    // real folder.
    set_field_text(prog->config.user_path, sizeof prog->config.user_path, upper(dir.path));
    set_field_text(prog->config.user_file, sizeof prog->config.user_file, "USER.DAT");
    write_file(dir.file("USER.DAT"), "");
    check_index_file(*prog);
    EXPECT_TRUE(prog->store.index_needed);

    write_file(dir.file("user.ndx"), ""); // found whatever its case
    // Cleared by hand, so the second check shows that an index file which is present does not
    // raise the flag again.
    prog->store.index_needed = false;
    check_index_file(*prog);
    EXPECT_FALSE(prog->store.index_needed);
}

// ---------------------------------------------------------------------------------------------
// Whole runs over a small board: three users, the board's parameter file and DARO.INI in one
// folder, daro "installed" there.

struct Board {
    TempDir dir;
    // Built from dir.path, so it has to be declared after dir: members are initialised in the
    // order of their declaration.
    std::string folder = upper(dir.path); // as the program stores it

    explicit Board(bool with_index = true) {
        std::filesystem::create_directory(dir.file("STATUS"));
        write_user_file(dir.file("USER.DAT"),
                        {make_record("Ann Able", 101), make_record("Bob Baker", 102),
                         make_record("Cy Carter", 103)});
        // An empty file will do, because the index check looks at whether the file exists.
        if (with_index) write_file(dir.file("USER.NDX"), "");
        PrmFields prm;
        // The parameter file and DARO.INI below name the same places, so a run uses the same files
        // whichever of the two a path is taken from.
        prm.user_file_path = folder + "USER.DAT";
        prm.status_path = folder + "STATUS/";
        prm.index_path = folder;
        write_file(dir.file("OPUS.PRM"), make_prm(prm));
        ConfigFields ini;
        ini.option_flags = 0;         // no auto-save, no exit question
        ini.indexed_record_count = 3; // the index is up to date
        ini.prm_file = "OPUS.PRM";
        ini.user_file = "USER.DAT";
        ini.time_zone = "EST5EDT";
        ini.opus_path = folder;
        ini.user_path = folder;
        ini.status_path = folder + "STATUS/";
        write_file(dir.file("DARO.INI"), make_config_v2(ini));
    }
};

// One run of daro_run with scripted keys on a test terminal of 80 x 25.
struct DaroRun {
    std::unique_ptr<Program> prog = make_program();
    ScreenCapture capture;
    // Stays at -1 until daro_run returns, so a run that did not finish cannot pass for a success.
    int code = -1;
    std::string out; // standard output

    explicit DaroRun(bool terminal = true) {
        // Leaves the program without keys and screen, as when it is started with its input and
        // output redirected.
        if (!terminal) return;
        use_key_script(*prog);
        attach_screen_capture(*prog, capture);
    }
    // Starts the program "installed" in the board's folder with these arguments.
    void start(const Board &board, std::vector<std::string> args = {}) {
        // The board's folder is the current one just for this call, so relative names resolve
        // there during the run.
        ScopedCwd cwd(board.dir.path);
        // The full path in argv[0] makes the board's folder the program folder, and that is where
        // DARO.INI is looked for.
        std::vector<std::string> text{board.dir.path + "daro"};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char *> argv;
        // The pointers lead into the strings of text, so text has to be complete before this loop
        // and must not change until the run is over.
        for (std::string &t : text)
            argv.push_back(t.data());
        // The C convention ends argv with a null pointer. It is not counted in argc, which is why
        // text.size() is passed and not argv.size().
        argv.push_back(nullptr);
        out = run_captured(
            [&] { code = daro_run(*prog, static_cast<int>(text.size()), argv.data()); });
    }
};

// Environment of a run on the board.
struct BoardEnv {
    // Both variables are set, so a run on the board prints no note about a missing one. OPUS names
    // the same parameter file as DARO.INI does.
    ScopedEnv opus, tz;
    explicit BoardEnv(const Board &board)
        : opus("OPUS", (board.folder + "OPUS.PRM").c_str()), tz("TZ", "EST5EDT") {}
};

// Follows a whole interactive run, with Esc as the one key, and then checks that what it took was
// given back: the database handle, the break guard and the interrupt signal.
TEST(StartUp, InteractiveRunShowsTheFirstRecordAndQuitsWithDone) {
    Board board;
    BoardEnv env(board);
    DaroRun run;
    script_keys(*run.prog, "\x1b", 1000);
    run.start(board);
    EXPECT_EQ(run.code, 0) << screen_dump(*run.prog);
    Program &p = *run.prog;
    EXPECT_TRUE(screen_shows(p, "Ann Able")) << screen_dump(p);
    // The editor's screen is gone when the run has ended, so this text is looked for in everything
    // that was sent and not on the live screen.
    EXPECT_NE(sent_text(run.capture.bytes).find("Record: 1 of 3"), std::string::npos);
    EXPECT_TRUE(screen_shows(p, " Done: [" + board.folder + "USER.DAT]")) << screen_dump(p);
    EXPECT_FALSE(screen_shows(p, "Errorlevel"));
    EXPECT_STREQ(p.frame.program_dir, board.folder.c_str());
    EXPECT_STREQ(p.frame.program_name, "DARO");
    EXPECT_EQ(p.store.record_count, 3);
    EXPECT_EQ(p.store.db_handle, -1) << "closed at the end";
    // Three records give 3 + 2 = 5 bytes.
    EXPECT_EQ(p.editor.tag_table.size(), 5u) << "record_count + 2 bytes";
    EXPECT_FALSE(p.store.index_needed);
    EXPECT_FALSE(break_guard_armed()) << "given back at the end";
    struct sigaction now = {};
    // With a null new action, sigaction reports the current handler without changing it.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST(StartUp, TitleComesFirstThenTheNotesOfMissingVariables) {
    Board board;
    ScopedEnv opus("OPUS", nullptr), tz("TZ", nullptr);
    DaroRun run;
    script_keys(*run.prog, "\x1b", 1000);
    run.start(board);
    EXPECT_EQ(run.code, 0) << screen_dump(*run.prog);
    Program &p = *run.prog;
    // The frame loop's screens came later; the console text before them is in the updates.
    const std::string sent = sent_text(run.capture.bytes);
    // The positions are compared below, so what counts is where a text was sent and not where it
    // stood on the screen.
    size_t title = sent.find("Quillmarsh User Editor v1.17 -- Linux console edition");
    size_t opus_note = sent.find("OPUS Environment Variable NOT Set!");
    size_t tz_note = sent.find("TZ Environment Variable NOT Set! (TimeZone)");
    ASSERT_NE(title, std::string::npos) << sent;
    ASSERT_NE(opus_note, std::string::npos);
    ASSERT_NE(tz_note, std::string::npos);
    EXPECT_LT(title, opus_note);
    EXPECT_LT(opus_note, tz_note);
    EXPECT_NE(sent.find("For use with the Opus CBCS v1.7+ User Database"), std::string::npos);
    EXPECT_NE(sent.find("Using: " + board.folder + "OPUS.PRM"), std::string::npos);
    // The zone comes from DARO.INI, which shows that the file was read before the variable was
    // checked; without it the note would name PST08.
    EXPECT_NE(sent.find("Using: EST5EDT"), std::string::npos) << "the file's time zone";
    EXPECT_TRUE(screen_shows(p, " Done: ["));
}

TEST(StartUp, ChangedRecordIsWrittenBackWhenTheEditorQuits) {
    Board board;
    BoardEnv env(board);
    DaroRun run;
    script_keys(*run.prog, "\x1b[3~"); // Del: status Normal becomes Purge, redraw
    script_keys(*run.prog, "\x1b", 1000);
    script_keys(*run.prog, "Y", 1000); // Save User Before Exiting? [Y/n]
    // The keys are taken in the order they were queued: Del changes the record, Esc asks to leave,
    // and Y answers the question this raises.
    run.start(board);
    EXPECT_EQ(run.code, 0) << screen_dump(*run.prog);
    EXPECT_EQ(read_record_at(board.dir.file("USER.DAT"), 1).status, 2);
    // Record 2 still has status 0, so the write-back touched the current record and not its
    // neighbour.
    EXPECT_EQ(read_record_at(board.dir.file("USER.DAT"), 2).status, 0);
}

TEST(StartUp, MissingIndexFileIsOfferedAtTheEnd) {
    Board board(false);
    BoardEnv env(board);
    DaroRun run;
    script_keys(*run.prog, "\x1b", 1000);
    script_keys(*run.prog, "N", 1000); // Update User Index? [Y,n]
    run.start(board);
    EXPECT_EQ(run.code, 0) << screen_dump(*run.prog);
    // Answering N turns down the index run but does not mark the index as good, so the flag is
    // still up when the run ends.
    EXPECT_TRUE(run.prog->store.index_needed);
    EXPECT_NE(sent_text(run.capture.bytes).find("Update User Index? [Y,n]"), std::string::npos);
}

TEST(StartUp, PerUserFilesOfTheCurrentRecordAreNoted) {
    // The file for record 2 is there in both passes. The result has to follow 1.GBS alone, because
    // the run opens on record 1.
    for (bool present : {false, true}) {
        Board board;
        if (present) write_file(board.dir.file("1.GBS"), "hello");
        write_file(board.dir.file("2.BBS"), "not the current record's");
        BoardEnv env(board);
        DaroRun run;
        script_keys(*run.prog, "\x1b", 1000);
        run.start(board);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.prog->frame.has_user_files, present);
    }
}

TEST(StartUp, DosMethodProbesTheTerminal) {
    Board board;
    BoardEnv env(board);
    DaroRun run;
    // DaroRun has already attached its capture at this point, so the wrapper passes output on to
    // it. Wrapping before that would lose the answer or the capture.
    auto keep = run.prog->screen.renderer.sink;
    Program *p = run.prog.get();
    run.prog->screen.renderer.sink = [keep, p](const char *data, size_t size) {
        keep(data, size);
        if (std::string_view(data, size).find("\x1b[6n") != std::string_view::npos)
            push_typeahead(*p, "\x1b[7;1R");
    };
    script_keys(*run.prog, "\x1b", 1000);
    // The board's options select no video method, so the probe here comes from the /VD argument
    // alone.
    run.start(board, {"/VD"});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.prog->frame.run_flags & RUN_ANSI_PRESENT);
    // Searched in the raw bytes, since the editor's own screen has replaced this line by the end
    // of the run.
    EXPECT_NE(run.capture.bytes.find("Checking for ANSI Response... "), std::string::npos);
}

TEST(StartUp, BatchRunEndsWithZeroAndPlainLines) {
    Board board;
    BoardEnv env(board);
    // No keys are scripted: a batch run has to finish without waiting for one.
    DaroRun run;
    run.start(board, {"/E"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.find("Errorlevel"), std::string::npos) << run.out;
    EXPECT_FALSE(break_guard_armed()) << "never armed in a batch run";
    EXPECT_EQ(run.prog->store.db_handle, -1);
}

TEST(StartUp, UnknownOptionEndsWithUsageAndOne) {
    Board board;
    BoardEnv env(board);
    DaroRun run;
    // A wrong option ends with code 1 but shows the usage text in place of an error-level line.
    run.start(board, {"/X"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(screen_shows(*run.prog, "Use as:")) << screen_dump(*run.prog);
    EXPECT_FALSE(screen_shows(*run.prog, "Errorlevel"));
}

TEST(StartUp, InteractiveRunWithoutTerminalEndsAtOnce) {
    Board board;
    BoardEnv env(board);
    DaroRun run(false); // no key script, no test terminal; standard output is captured
    run.start(board);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("DARO needs a terminal to edit"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Errorlevel"), std::string::npos) << run.out;
    // The run has to stop before the editor draws a record, so the terminal check comes ahead of
    // the first screen.
    EXPECT_EQ(run.out.find("Record:"), std::string::npos);
}

TEST(StartUp, InvalidConfigurationEndsWithErrorlevelOne) {
    Board board;
    // Replaces the valid file that Board has just written. It is 120 bytes long, so it is the
    // content that gets refused and not an empty or missing file.
    write_file(board.dir.file("DARO.INI"), std::string(120, 'x'));
    BoardEnv env(board);
    DaroRun run;
    run.start(board);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(screen_shows(*run.prog, "Invalid INI File!")) << screen_dump(*run.prog);
    // Unlike the refusal of an unknown option, this ending is not plain and does show its error
    // level.
    EXPECT_TRUE(screen_shows(*run.prog, "Errorlevel: 1")) << screen_dump(*run.prog);
}

TEST(StartUp, ClosedInputEndsLikeTheInactivityTimeout) {
    // The script runs dry: the next key wait finds the input closed and ends the run with 1,
    // writing the changed record back first.
    Board board;
    BoardEnv env(board);
    DaroRun run;
    script_keys(*run.prog, "\x1b[3~");
    run.start(board);
    EXPECT_EQ(run.code, 1) << screen_dump(*run.prog);
    EXPECT_TRUE(screen_shows(*run.prog, "Errorlevel: 1")) << screen_dump(*run.prog);
    // No question was answered here, unlike in the run that quits with Esc and Y: the change
    // reaches the file through the write-back that belongs to code 1.
    EXPECT_EQ(read_record_at(board.dir.file("USER.DAT"), 1).status, 2);
}

} // namespace
