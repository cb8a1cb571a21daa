/*
 * Runs update_index against a small board in a temporary folder, with real shell scripts in the
 * place of the index program. The fixture leaves an open three-record database whose index is
 * current, so a test asks for a run by setting index_needed or by growing the file. Each script
 * writes down how it was started, and the tests compare that log, the captured output and the
 * store's state afterwards. Messages are read from standard output in a batch run and from the
 * emulated screen in an interactive one; the last test uses a pseudo-terminal.
 */
#include "userdb/index_update.h"

#include "console/screen_image.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/fault_seam.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "support/pty_child.h"
#include "support/records.h"
#include "support/screen_capture.h"
#include "support/test_program.h"
#include "support/vt_model.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A board on drive D: (D:\OPUS\USER.DAT) with a fake index program D:\BIN\USERNDX.SH that
// logs its arguments and working folder, talks on both outputs and exits with the code in
// exit.code. The run is a batch run, so messages are plain lines on standard output.
struct IndexUpdateTest : ::testing::Test {
    // Must stay the first member: the ones below build their values from its path, and members are
    // initialised in the order they are declared.
    TempDir dir;
    ScopedEnv drive_d{"DARO_DRIVE_D", dir.path.c_str()};
    ScopedEnv runner{"DARO_DOS_RUNNER", nullptr};
    std::unique_ptr<Program> prog = make_program();
    // The files on disk have lower case names while the configuration says D:\OPUS\USER.DAT, so
    // opening the database also depends on the lookup that ignores case.
    std::string db = dir.file("opus/user.dat");
    std::string log = dir.file("index.log");
    std::string start_dir = dos_linux_current_dir();

    void SetUp() override {
        mkdir(dir.file("opus").c_str(), 0755);
        mkdir(dir.file("bin").c_str(), 0755);
        write_user_file(
            db, {make_record("Ann One", 1), make_record("Bob Two", 2), make_record("Cy Three", 3)});
        std::string script = dir.file("bin/userndx.sh");
        // Appending to the log lets a test count runs: two runs leave two lines. Without an
        // exit.code file cat fails and echo supplies 0, so a test that writes no code gets a
        // successful run.
        write_file(script, "#!/bin/sh\n"
                           "echo \"$#|$1|$(pwd)\" >> '" +
                               log +
                               "'\n"
                               "echo index-screen-output\n"
                               "echo index-error-output >&2\n"
                               "exit $(cat '" +
                               dir.file("exit.code") + "' 2>/dev/null || echo 0)\n");
        chmod(script.c_str(), 0755);
        ConfigRecord &c = prog->config;
        set_field_text(c.index_path, sizeof(c.index_path), "D:\\BIN\\");
        set_field_text(c.index_program, sizeof(c.index_program), "USERNDX.SH");
        set_field_text(c.user_path, sizeof(c.user_path), "D:\\OPUS\\");
        set_field_text(c.user_file, sizeof(c.user_file), "USER.DAT");
        prog->frame.run_flags = RUN_SORT_REQUESTED;
        open_database();
        // Equal to the record count just taken from the file. Together with the cleared flag this
        // means there is nothing to index; a difference between the two counts is enough to start
        // a run.
        c.indexed_record_count = 3;
        prog->store.index_needed = false;
        // Not 1, so that a test can tell a reopened database, which stands at record 1, from one
        // that was left alone.
        prog->store.current_record = 2;
    }

    void TearDown() override {
        // Comes first so that a fault still armed by a test cannot strike the close or the folder
        // change below.
        fault_disarm();
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
        dos_change_dir(start_dir);
    }

    // Opens the database the way the record store leaves it: shared, counted.
    void open_database() {
        StoreState &s = prog->store;
        s.db_handle = dos_open("D:\\OPUS\\USER.DAT", DOS_READ_WRITE | DOS_BINARY | DOS_DENY_NONE,
                               DOS_PERM_READ | DOS_PERM_WRITE);
        ASSERT_GE(s.db_handle, 0);
        s.db_length = dos_file_length(s.db_handle);
        // Whole records only, at 1024 bytes each: three records make 3072 bytes and a count of 3.
        s.record_count = static_cast<uint16_t>(s.db_length / 1024);
    }

    // Runs update_index with standard output and error captured; returns {stdout, stderr}.
    std::pair<std::string, std::string> run_update() {
        std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        // Text still buffered belongs to the test's own output; without this flush it would end up
        // in the capture file.
        std::fflush(stdout);
        int saved_out = dup(1), saved_err = dup(2);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The redirection is done on descriptors 1 and 2 because a child process inherits those,
        // so whatever the index program is allowed to print is captured along with our own
        // messages.
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        close(out_fd);
        close(err_fd);
        // update_index can end in a ProgramExit. The descriptors have to be put back before it
        // travels on, or the rest of the test run would print into the capture files.
        try {
            update_index(*prog);
        } catch (...) {
            restore(saved_out, saved_err);
            throw;
        }
        restore(saved_out, saved_err);
        return {read_file(out), read_file(err)};
    }

    // Puts the test's own standard output and error back.
    static void restore(int saved_out, int saved_err) {
        // Has to come before the swap: messages still in the buffer then reach the capture file,
        // where run_update reads them, and not the test's own output.
        std::fflush(stdout);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
    }

    // The log line the fake index program writes for one run in D:\OPUS.
    std::string run_line() const { return "1|USER.DAT|" + dir.path + "opus\n"; }
};

TEST_F(IndexUpdateTest, NothingHappensWhenTheIndexIsCurrent) {
    int handle = prog->store.db_handle;
    auto [out, err] = run_update();
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(log), "");
    // A handle number can be used again after a close, so it proves little alone; with the record
    // still at 2, a close and reopen is ruled out.
    EXPECT_EQ(prog->store.db_handle, handle);
    EXPECT_EQ(prog->store.current_record, 2);
}

TEST_F(IndexUpdateTest, RunsInTheDatabaseFolderWithOutputThrownAway) {
    prog->store.index_needed = true;
    auto [out, err] = run_update();
    // The script also echoes index-screen-output. Its absence here shows that the child's standard
    // output was dropped, while its error output came through.
    EXPECT_EQ(out, "\nUpdating Index... ");
    EXPECT_EQ(err, "index-error-output\n");
    EXPECT_EQ(read_file(log), run_line());
    EXPECT_FALSE(prog->store.index_needed);
    EXPECT_EQ(dos_linux_current_dir(), start_dir);
    // The database is open again, counted, at record 1.
    EXPECT_GE(prog->store.db_handle, 0);
    EXPECT_EQ(prog->store.record_count, 3);
    EXPECT_EQ(prog->store.current_record, 1);
    EXPECT_EQ(prog->config.indexed_record_count, 3);
}

// Only the child's standard output is the null device: ours is never redirected, so nothing
// can leave it there, and what follows the run is printed where it was before.
TEST_F(IndexUpdateTest, OnlyTheChildsOutputIsTheNullDevice) {
    std::string probe = dir.file("bin/probe.sh");
    // Inside $(...) the standard output of readlink is a pipe, so /proc/self would give the wrong
    // answer. $$ stays the number of the script's own shell, whose descriptor 1 is the one in
    // question. Exit code 2 makes update_index print a message after the run.
    write_file(probe,
               "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" > '" + log + "'\nexit 2\n");
    chmod(probe.c_str(), 0755);
    set_field_text(prog->config.index_program, sizeof(prog->config.index_program), "PROBE.SH");
    struct stat before = {}, after = {};
    fstat(1, &before);
    prog->store.index_needed = true;
    auto [out, err] = run_update();
    fstat(1, &after);
    EXPECT_EQ(read_file(log), "/dev/null\n");
    EXPECT_EQ(out, "\nUpdating Index... \nPROBE.SH Returned: 2 ") << "printed after the run";
    // Device and inode together identify the file behind descriptor 1, here after run_update has
    // put it back. That it was left alone during the run shows in the message above, which reached
    // the capture file.
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// A failed close of the database and a failed return to the starting folder are reported;
// the index program still runs and the database is open again.
TEST_F(IndexUpdateTest, AFailedCloseOrReturnToTheFolderIsReported) {
    fault_arm(FAULT_CLOSE, EIO);
    prog->store.index_needed = true;
    auto [out, err] = run_update();
    EXPECT_EQ(out, "\nUpdating Index... \nError Closing D:\\OPUS\\USER.DAT! ");
    EXPECT_EQ(read_file(log), run_line());
    EXPECT_GE(prog->store.db_handle, 0);

    fault_arm(FAULT_CHDIR, EACCES, 1); // into the database's folder, then not back
    prog->store.index_needed = true;
    std::tie(out, err) = run_update();
    // The process is still in the database's folder at this point, which is why TearDown changes
    // back to start_dir.
    EXPECT_EQ(out, "\nUpdating Index... \nCould NOT Return to " + start_dir + "! ");
    EXPECT_EQ(read_file(log), run_line() + run_line());
    EXPECT_GE(prog->store.db_handle, 0) << "the database is reopened by its full path";
    EXPECT_EQ(prog->store.record_count, 3);
}

TEST_F(IndexUpdateTest, AGrownDatabaseIsIndexedOnceAndTheNewCountKept) {
    std::vector<UserRecord> five;
    for (uint32_t id = 1; id <= 5; id++)
        five.push_back(make_record("User " + std::to_string(id), id));
    write_user_file(db, five);
    dos_close(prog->store.db_handle);
    // Reopening brings record_count to 5 while indexed_record_count is still 3. index_needed stays
    // false, so the difference in counts alone has to start the run.
    open_database();
    ASSERT_EQ(prog->store.record_count, 5);
    run_update();
    EXPECT_EQ(read_file(log), run_line());
    EXPECT_EQ(prog->config.indexed_record_count, 5);
    EXPECT_FALSE(prog->store.index_needed);
    // The index now matches: a second call does nothing.
    auto [out, err] = run_update();
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(log), run_line());
}

TEST_F(IndexUpdateTest, ExitCodesAboveOneAreReported) {
    // 1 and 2 stand on either side of the limit for a report, and 255 is the highest exit status a
    // process can hand back.
    struct {
        const char *code;
        const char *message;
    } cases[] = {
        {"0", ""},
        {"1", ""},
        {"2", "\nUSERNDX.SH Returned: 2 "},
        {"255", "\nUSERNDX.SH Returned: 255 "},
    };
    for (const auto &c : cases) {
        write_file(dir.file("exit.code"), c.code);
        prog->store.index_needed = true;
        auto [out, err] = run_update();
        EXPECT_EQ(out, std::string("\nUpdating Index... ") + c.message) << c.code;
        // A reported code does not keep the flag set, so the next call would not run the program
        // again on its account.
        EXPECT_FALSE(prog->store.index_needed);
        EXPECT_GE(prog->store.db_handle, 0);
    }
}

TEST_F(IndexUpdateTest, AProgramThatCannotStartIsReportedAndTheFlagCleared) {
    const char *programs[] = {"MISSING.EXE", "USERNDX.EXE"}; // absent, and a DOS program
    // The length is given because the text ends in a NUL byte, which the constructor without a
    // length would drop: 4 bytes are written, not 3.
    write_file(dir.file("bin/userndx.exe"), std::string("MZ\x90\0", 4));
    for (const char *name : programs) {
        set_field_text(prog->config.index_program, sizeof(prog->config.index_program), name);
        prog->store.index_needed = true;
        auto [out, err] = run_update();
        EXPECT_EQ(out, std::string("\nUpdating Index... \nError Calling D:\\BIN\\") + name + "! ");
        // Cleared although nothing was indexed, unlike the case where no program is configured,
        // which keeps the flag.
        EXPECT_FALSE(prog->store.index_needed);
        EXPECT_GE(prog->store.db_handle, 0);
        EXPECT_EQ(dos_linux_current_dir(), start_dir);
    }
}

TEST_F(IndexUpdateTest, ADosIndexProgramRunsThroughTheDosRunner) {
    write_file(dir.file("bin/userndx.exe"), std::string("MZ\x90\0", 4));
    std::string runner_script = dir.file("bin/runner.sh");
    write_file(runner_script, "#!/bin/sh\necho \"$#|$1|$2|$(pwd)\" > '" + log + "'\n");
    chmod(runner_script.c_str(), 0755);
    // Lives until the end of this test only; the fixture's own setting of the same variable
    // applies to the others.
    ScopedEnv set_runner{"DARO_DOS_RUNNER", runner_script.c_str()};
    set_field_text(prog->config.index_program, sizeof(prog->config.index_program), "USERNDX.EXE");
    prog->store.index_needed = true;
    auto [out, err] = run_update();
    EXPECT_EQ(out, "\nUpdating Index... ");
    // The runner gets two arguments: the program as a Linux path with its name as found on disk,
    // and the bare database name, which works because the runner is started in the database's
    // folder.
    EXPECT_EQ(read_file(log), "2|" + dir.path + "bin/userndx.exe|USER.DAT|" + dir.path + "opus\n");
}

TEST_F(IndexUpdateTest, NoIndexProgramLeavesTheFlagAndTheDatabaseAlone) {
    int handle = prog->store.db_handle;
    // The first character decides: " X" counts as no program even though a letter follows the
    // space, and so does a name that starts with a control character.
    for (const char *blank : {"", " X", "\x01"}) {
        set_field_text(prog->config.index_program, sizeof(prog->config.index_program), blank);
        prog->store.index_needed = true;
        auto [out, err] = run_update();
        EXPECT_EQ(out, "\nNo Index Program! ");
        EXPECT_TRUE(prog->store.index_needed);
        // The same handle and the flag still set show that the missing program is noticed before
        // the database is closed.
        EXPECT_EQ(prog->store.db_handle, handle);
    }
    set_field_text(prog->config.index_program, sizeof(prog->config.index_program), "USERNDX.SH");
    // A program name without a path is refused as well, so both fields have to be filled before
    // anything runs.
    set_field_text(prog->config.index_path, sizeof(prog->config.index_path), "");
    auto [out, err] = run_update();
    EXPECT_EQ(out, "\nNo Index Program! ");
    EXPECT_EQ(read_file(log), "");
}

TEST_F(IndexUpdateTest, ADatabaseThatCannotBeReopenedEndsTheRunWithCode5) {
    // The script deletes user.dat by its bare name, which only hits the database because it runs
    // in that folder. The reopen after the run then finds no file.
    write_file(dir.file("bin/userndx.sh"), "#!/bin/sh\nrm -f user.dat\n");
    prog->store.index_needed = true;
    try {
        run_update();
        FAIL() << "the run did not end";
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.code, 5);
    }
    // The return to the starting folder comes before the reopen, so it has happened even when the
    // reopen ends the run.
    EXPECT_EQ(dos_linux_current_dir(), start_dir);
}

TEST_F(IndexUpdateTest, AUserPathWithoutADriveLetterWorksToo) {
    // The folder was created as opus, so a plain Linux path is matched without regard to case too,
    // and the script still logs the name on disk.
    std::string linux_path = dir.path + "OPUS/";
    set_field_text(prog->config.user_path, sizeof(prog->config.user_path), linux_path);
    prog->store.index_needed = true;
    auto [out, err] = run_update();
    EXPECT_EQ(out, "\nUpdating Index... ");
    EXPECT_EQ(read_file(log), run_line());
    EXPECT_GE(prog->store.db_handle, 0);
}

// The text of the status line (row 25) of the emulated screen, trailing blanks cut.
std::string status_line(Program &prog) {
    std::string text;
    for (int x = 0; x < 80; x++)
        text += static_cast<char>(text_screen_cell(prog.screen.text, x, 24)->ch);
    // On an all-blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which gives
    // an empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(IndexUpdateTest, InteractiveMessagesGoToTheStatusLine) {
    ScreenCapture capture;
    attach_screen_capture(*prog, capture);
    prog->frame.run_flags = 0;
    struct {
        const char *code;
        const char *status;
    } cases[] = {
        {"0", "Updating Index..."},
        {"3", "USERNDX.SH Returned: 3"},
    };
    for (const auto &c : cases) {
        write_file(dir.file("exit.code"), c.code);
        prog->store.index_needed = true;
        auto [out, err] = run_update();
        // Each message replaces the one before it: with code 3 only the report is left, where a
        // batch run prints both one after the other.
        EXPECT_EQ(status_line(*prog), c.status) << c.code;
        EXPECT_EQ(out, "") << "nothing but the screen is written";
    }
    set_field_text(prog->config.index_program, sizeof(prog->config.index_program), "");
    // The last run cleared index_needed and the counts agree, yet the message appears: a missing
    // program is reported even when there is nothing to index.
    run_update();
    EXPECT_EQ(status_line(*prog), "No Index Program!");
}

} // namespace

// At a real terminal the index program gets the terminal in its normal modes, and the screen
// its error output wrote over is drawn afresh afterwards.
TEST_F(IndexUpdateTest, AtARealTerminalTheScreenIsRedrawnAfterTheIndexProgram) {
    std::string modes = dir.file("modes.txt");
    // stty reads the modes of its standard input, so the file tells how the terminal was set while
    // the index program had it.
    write_file(dir.file("bin/userndx.sh"), "#!/bin/sh\n"
                                           "stty -a > '" +
                                               modes +
                                               "' 2>&1\n"
                                               "echo INDEX-ERROR >&2\n");
    // The function's return value becomes the child's exit status, which is how its checks reach
    // the test: 90 means the terminal was not entered before the run, 91 not again after it, 0
    // that both held.
    PtyChild c = start_in_pty([this] {
        Program &p = *prog;
        p.frame.run_flags = 0;
        dup2(1, 2); // the index program's error output reaches the terminal
        ScreenImage &image = p.screen.work_image;
        // Each cell is a character byte followed by its attribute byte. With everything blank
        // except TOP-ROW, leftover text from the index program cannot be mistaken for part of the
        // image.
        for (int i = 0; i < IMAGE_ROWS * IMAGE_COLUMNS; i++) {
            image.cells[2 * i] = ' ';
            image.cells[2 * i + 1] = 0x07;
        }
        image_printf(1, 1, &image, "TOP-ROW");
        present_work_image(p);
        screen_flush(p);
        if (!terminal_entered()) return 90;
        p.store.index_needed = true;
        update_index(p);
        // The image is the same as before the run, so sending only changed cells would leave the
        // error text standing; the screen has to be cleared and drawn whole.
        present_work_image(p); // the editor's next screen
        screen_flush(p);
        if (!terminal_entered()) return 91;
        terminal_restore();
        return 0;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(modes_restored(c));
    std::string stty = read_file(modes);
    // A mode counts only right after a space or a line break. In "-icanon" the character before
    // the name is a dash, so a mode that is off is not found.
    for (const char *mode : {"icanon", "isig", "opost"}) // "-icanon" when off
        EXPECT_TRUE(stty.find(std::string(" ") + mode) != std::string::npos ||
                    stty.find(std::string("\n") + mode) != std::string::npos)
            << mode << " in " << stty;
    size_t error_at = c.output.find("INDEX-ERROR");
    ASSERT_NE(error_at, std::string::npos) << "its error output shows";
    // The search starts at the error text, so a clear sent when the screen was first drawn does
    // not count.
    EXPECT_NE(c.output.find("\x1b[2J", error_at), std::string::npos) << "a full redraw follows";
    VtModel vt;
    // Replaying the whole output gives the screen as it stood at the end, so text that was shown
    // and later erased is not in the cells.
    vt_feed(vt, c.output);
    std::string shown;
    for (const TextCell &cell : vt.cells)
        shown += static_cast<char>(cell.ch);
    EXPECT_EQ(shown.substr(0, 7), "TOP-ROW");
    EXPECT_EQ(shown.find("INDEX-ERROR"), std::string::npos) << "nothing of it is left on screen";
    close_child(c);
}
