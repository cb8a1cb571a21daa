/*
 * Checks how a run ends: what fatal_exit prints for a code, whether it ends the run or returns,
 * what it writes to disk first, and what finish_run adds. A test builds a Program in a fresh
 * temporary folder and calls fatal_exit inside a capture helper, which returns the printed text
 * and fills an optional ProgramExit when the call ended the run. That ProgramExit is then handed
 * to finish_run, which closes the database, prints the error level for a positive code and returns
 * the final code. Tests that need real records start from OpenBoard, whose changed record exists
 * only in memory until the ending writes it back.
 */
#include "frame/run_end.h"
#include "platform/dos_file.h"
#include "platform/fault_seam.h"
#include "support/control_texts.h"
#include "support/frame_files.h"
#include "support/records.h"
#include "userdb/record_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A program with the names the messages show.
std::unique_ptr<Program> named_program(const TempDir &dir) {
    auto prog = make_frame_program(dir);
    set_field_text(prog->config.user_path, sizeof prog->config.user_path, "C:\\OPUS\\");
    set_field_text(prog->config.user_file, sizeof prog->config.user_file, "USER.DAT");
    // Codes 2 and 3 show this number in their text, as in "(7: USER.DAT)". This helper opens no
    // database, so no record 7 has to exist.
    prog->store.current_record = 7;
    return prog;
}

// A code that ends the run, with what it prints.
struct EndCase {
    int code;
    std::string message; // {dir} stands for program_dir
};

// Codes 0 and 1 are absent because they save and finish work first, and 10 to 14 because they
// return to the caller. 15 and 20 have no text of their own and print the bare prefix; a negative
// code prints nothing. The text for code 6 ends in a space, not a new line, and the comparison is
// exact.
const EndCase end_cases[] = {
    {2, "Error: Reading Record (7: USER.DAT)\n"},
    {3, "Error: Writing Record (7: USER.DAT)\n"},
    {4, "Error: USER.DAT NOT Found\n"},
    {5, "Error: Opening C:\\OPUS\\USER.DAT\n"},
    {6, "Error: Creating {dir}DARO.INI "},
    {7, "Error: Writing INI Structure\n"},
    {8, "Error: User Currently Online\n"},
    {9, "Error: Deleting/Renaming Database\n"},
    {15, "Error: "},
    {20, "Error: "},
    {-3, ""},
};

class EndTable : public testing::TestWithParam<EndCase> {};

// Runs one row through both halves of an ending: fatal_exit must print the message and yield the
// code, then finish_run must return the same code and add the error-level line.
TEST_P(EndTable, PrintsMessageAndEndsWithCode) {
    const EndCase &c = GetParam();
    TempDir dir;
    auto prog = named_program(dir);
    prog->config.option_flags = OPT_AUTO_SAVE; // fatal errors save nothing
    // A marker text: with auto-save on, a save would replace it, so finding "old" afterwards
    // proves that the fatal codes skip the save.
    write_file(dir.file("DARO.INI"), "old");
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { fatal_exit(*prog, c.code); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, c.code);
    // A plain ending gets no error-level line, so this must be false for the line checked below to
    // appear.
    EXPECT_FALSE(exit->plain);
    std::string message = c.message;
    // The temporary folder's name is known only at run time, so the five characters of "{dir}" are
    // replaced here. Rows without the mark pass through unchanged.
    if (size_t at = message.find("{dir}"); at != std::string::npos)
        message.replace(at, 5, dir.path);
    EXPECT_EQ(out, message);
    EXPECT_EQ(read_file(dir.file("DARO.INI")), "old");
    std::string end = run_captured([&] { EXPECT_EQ(finish_run(*prog, *exit), c.code); });
    // Code 5 gives "\nErrorlevel: 5\n", while -3 is still returned by finish_run but prints
    // nothing.
    EXPECT_EQ(end, c.code > 0 ? "\nErrorlevel: " + std::to_string(c.code) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(FatalExit, EndTable, testing::ValuesIn(end_cases));

// A warning code and its status-line text.
struct WarningCase {
    int code;
    const char *message;
};

// Codes 13 and 14 share their wording with 7 and 8 above, but these texts have no new line at the
// end and the run goes on.
const WarningCase warning_cases[] = {
    {10, "Error: Printing Report"},          {11, "Error: Allocating Memory"},
    {12, "Error: Positioning File Pointer"}, {13, "Error: Writing INI Structure"},
    {14, "Error: User Currently Online"},
};

class WarningTable : public testing::TestWithParam<WarningCase> {};

// A warning must come back to its caller: exit stays empty, and the captured text is the message
// alone.
TEST_P(WarningTable, ReportsAndReturns) {
    TempDir dir;
    auto prog = named_program(dir);
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { fatal_exit(*prog, GetParam().code); }, &exit);
    EXPECT_FALSE(exit.has_value());
    EXPECT_EQ(out, GetParam().message);
}

// The prefix is the same as for EndTable; the full test names still differ because the suite name
// is part of them.
INSTANTIATE_TEST_SUITE_P(FatalExit, WarningTable, testing::ValuesIn(warning_cases));

TEST(FatalExit, NormalQuitPrintsDoneLineWithoutErrorLevel) {
    TempDir dir;
    auto prog = named_program(dir);
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *prog, [&] { fatal_exit(*prog, 0); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(out, " Done: [C:\\OPUS\\USER.DAT]\n");
    // Code 0 is a success, so finish_run returns it without printing an error-level line.
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(finish_run(*prog, *exit), 0); }), "");
}

TEST(FatalExit, NormalQuitSavesOptionsWhenAutoSaveIsOn) {
    TempDir dir;
    auto prog = named_program(dir);
    prog->config.option_flags = OPT_AUTO_SAVE;
    // A recognisable value that is looked up again in the saved file below.
    prog->config.indexed_record_count = 12;
    set_field_text(prog->config.opus_path, sizeof prog->config.opus_path, "C:\\OPUS\\");
    // The file has to exist, even if empty: without it the save stops after its first words, as
    // the next test shows.
    write_file(dir.file("DARO.INI"), "");
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *prog, [&] { fatal_exit(*prog, 0); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(out, "Saving Options... Optimization Saved 8 Bytes.  Done: [C:\\OPUS\\USER.DAT]\n");
    std::string ini = read_file(dir.file("DARO.INI"));
    // Stops the test before bytes 16 and 17 are read from a file that is too short.
    ASSERT_GE(ini.size(), 120u);
    // The record count is stored as a 16-bit little-endian number at offset 16, so 12 is the bytes
    // 0C 00.
    EXPECT_EQ(get_le16(ini, 16), 12);
}

TEST(FatalExit, CodeOneWithoutDatabaseTouchesNothing) {
    TempDir dir;
    auto prog = named_program(dir);
    prog->config.option_flags = OPT_AUTO_SAVE;
    std::optional<ProgramExit> exit;
    // No configuration file: the save prints its first words and writes nothing.
    std::string out = run_ending(
        *prog, [&] { fatal_exit(*prog, 1); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    // No Done line follows, unlike in the test with an open database, and the failed save does not
    // change the exit code of 1.
    EXPECT_EQ(out, "Saving Options... \n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("DARO.INI")));
    EXPECT_EQ(run_captured([&] { finish_run(*prog, *exit); }), "\nErrorlevel: 1\n");
}

// A user database of three records, open as the editor has it, with record 3 changed.
struct OpenBoard {
    // Declared before prog, so it is destroyed after it: the folder still exists while the program
    // is torn down.
    TempDir dir;
    std::unique_ptr<Program> prog;

    OpenBoard() {
        std::filesystem::create_directories(dir.path + "STATUS");
        write_user_file(dir.file("USER.DAT"),
                        {make_record("Ann Able", 11), make_record("Bob Baker", 12),
                         make_record("Cy Cole", 13)});
        prog = make_frame_program(dir);
        ConfigRecord &c = prog->config;
        set_field_text(c.user_path, sizeof c.user_path, dir.path);
        set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
        set_field_text(c.status_path, sizeof c.status_path, dir.path + "STATUS/");
        set_field_text(c.index_path, sizeof c.index_path, dir.path);
        set_field_text(c.index_program, sizeof c.index_program, "USERNDX.EXE");
        // Matches the three records written above, so the index does not look out of date by its
        // count.
        c.indexed_record_count = 3;
        std::string path = dir.file("USER.DAT");
        // The capture keeps any opening messages out of the test output. The read has to come
        // before the city is changed below, because it fills the same record_buffer.
        run_captured([&] {
            open_with_retry(*prog, path.c_str(), DOS_READ_WRITE | DOS_BINARY | DOS_DENY_NONE,
                            DOS_PERM_READ | DOS_PERM_WRITE, 3, 5, true);
            read_record(*prog, prog->store.db_handle, 3);
        });
        prog->store.current_record = 3;
        // The change is made in memory only; the file keeps the old city until an ending writes
        // the record back.
        set_field_text(prog->store.record_buffer.city, sizeof prog->store.record_buffer.city,
                       "Changed City");
        prog->store.record_dirty = true;
    }
};

TEST(FatalExit, CodeOneWritesBackTheCurrentRecord) {
    OpenBoard b;
    // Without an open database code 1 has nothing to write back, so a failed open is caught here
    // and not as a puzzling mismatch later.
    ASSERT_GE(b.prog->store.db_handle, 0);
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *b.prog, [&] { fatal_exit(*b.prog, 1); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(out, " Done: [" + b.dir.path + "USER.DAT]\n");
    // Read while the database is still open, so the write-back belongs to fatal_exit and not to
    // the close in finish_run. The check of record 2 shows that the write landed at the right
    // offset.
    EXPECT_STREQ(read_record_at(b.dir.file("USER.DAT"), 3).city, "Changed City");
    EXPECT_STREQ(read_record_at(b.dir.file("USER.DAT"), 2).name, "Bob Baker");
    EXPECT_EQ(run_captured([&] { finish_run(*b.prog, *exit); }), "\nErrorlevel: 1\n");
    EXPECT_EQ(b.prog->store.db_handle, -1);
}

// The inactivity end on the last record, changed: the record is written back before the index
// program runs, the options are saved after it, then the Done line, and the error level last.
TEST(FatalExit, TimeoutOnTheLastRecordWritesBackIndexesSavesThenDone) {
    OpenBoard b;
    std::string log = b.dir.file("index.log");
    std::string script = b.dir.file("USERNDX.SH");
    // This stands in for the index program: it counts the lines of the file named by its first
    // argument that hold the new city. The -a makes grep treat the binary database as text. A log
    // of "1" means the record was on disk before the script ran.
    write_file(script, "#!/bin/sh\ngrep -ac 'Changed City' \"$1\" > '" + log + "'\n");
    // The script is started as a program, so it needs its execute permission.
    chmod(script.c_str(), 0755);
    set_field_text(b.prog->config.index_program, sizeof b.prog->config.index_program, "USERNDX.SH");
    b.prog->store.index_needed = true;
    b.prog->config.option_flags = OPT_AUTO_SAVE;
    write_file(b.dir.file("DARO.INI"), "");
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *b.prog, [&] { fatal_exit(*b.prog, 1); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(read_file(log), "1\n") << "the index program saw the record written back";
    size_t index = out.find("Updating Index... ");
    size_t save = out.find("Saving Options... ");
    size_t done = out.find(" Done: [" + b.dir.path + "USER.DAT]\n");
    // A missing text gives npos, the largest value, which could make an order check below pass or
    // fail for the wrong reason.
    ASSERT_NE(index, std::string::npos) << out;
    ASSERT_NE(save, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_LT(index, save);
    EXPECT_LT(save, done);
    // Takes the output from the Done line to its end, so the comparison fails if anything is
    // printed after it.
    EXPECT_EQ(out.substr(done), " Done: [" + b.dir.path + "USER.DAT]\n") << "the Done line ends it";
    std::string ini = read_file(b.dir.file("DARO.INI"));
    ASSERT_GE(ini.size(), 120u);
    EXPECT_EQ(get_le16(ini, 16), 3) << "the count of the index run is saved";
    EXPECT_EQ(run_captured([&] { finish_run(*b.prog, *exit); }), "\nErrorlevel: 1\n");
    EXPECT_EQ(b.prog->store.db_handle, -1);
}

TEST(FatalExit, CodeOneDropsTheChangeOfAnOnlineUser) {
    OpenBoard b;
    // The caller placed on task 2 has the same name as record 3, which is the changed one, so its
    // write-back has to be refused.
    put_user_online(b.dir.path + "STATUS/", 2, make_record("Cy Cole", 13));
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *b.prog, [&] { fatal_exit(*b.prog, 1); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_NE(out.find("Changes Ignored!  Cy Cole Online on Task 2."), std::string::npos) << out;
    // Converting one side to std::string compares the text; two char pointers would compare
    // addresses.
    EXPECT_NE(read_record_at(b.dir.file("USER.DAT"), 3).city, std::string("Changed City"));
    finish_run(*b.prog, *exit);
}

TEST(FatalExit, CodeOneWithRecordOutsideDatabaseWritesNothing) {
    // Records count from 1 and the file holds three, so 0 and 4 are the nearest numbers outside it
    // on both sides.
    for (uint16_t record : {uint16_t(0), uint16_t(4)}) {
        OpenBoard b;
        std::string before = read_file(b.dir.file("USER.DAT"));
        b.prog->store.current_record = record;
        std::optional<ProgramExit> exit;
        std::string out = run_ending(
            *b.prog, [&] { fatal_exit(*b.prog, 1); }, &exit);
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(out, "\n");
        // Compares the whole file, so a write at a wrong offset or an added fourth record would
        // show up too.
        EXPECT_EQ(read_file(b.dir.file("USER.DAT")), before);
        finish_run(*b.prog, *exit);
    }
}

// A database that cannot be closed cleanly at the end may have lost records: the end says so
// and gives code 3 instead of a normal or plain end; an error of its own keeps its code.
TEST(FinishRun, AFailedCloseOfTheDatabaseIsNoSuccess) {
    // Codes 0 and 1 become 3 when the close fails, while 5 already reports an error and is kept.
    const struct {
        int code;
        int ends_with;
    } cases[] = {{0, 3}, {1, 3}, {5, 5}};
    for (const auto &c : cases) {
        TempDir dir;
        auto prog = named_program(dir);
        write_file(dir.file("USER.DAT"), std::string(1024, '\0'));
        prog->store.db_handle = dos_open(dir.file("USER.DAT"), DOS_READ_WRITE, 0);
        ASSERT_GE(prog->store.db_handle, 0);
        // Armed after the open and just before finish_run, so the failure hits the close of the
        // database.
        fault_arm(FAULT_CLOSE, EIO);
        std::string out =
            run_captured([&] { EXPECT_EQ(finish_run(*prog, ProgramExit{c.code}), c.ends_with); });
        // Disarmed before the next pass and before the temporary folder is cleaned up, so the
        // fault cannot reach other closes.
        fault_disarm();
        // The handle is given up even though the close failed, so nothing tries to close it a
        // second time.
        EXPECT_EQ(prog->store.db_handle, -1);
        EXPECT_EQ(out, "Error Closing C:\\OPUS\\USER.DAT! \nErrorlevel: " +
                           std::to_string(c.ends_with) + "\n")
            << c.code;
    }
}

// File names in the end messages come from the settings: their control bytes are glyphs in
// the plain output, the messages' own new lines stay new lines.
TEST(FatalExit, FileNamesWithControlSequencesAreGlyphs) {
    for (const ControlText &t : control_texts()) {
        // Adds the kind of control text to a failure, since the raw bytes would be hard to read in
        // a report.
        SCOPED_TRACE(t.kind);
        TempDir dir;
        auto prog = named_program(dir);
        set_field_text(prog->config.user_file, sizeof prog->config.user_file, t.bytes);
        // The expected name goes through the same glyph conversion the plain output should apply;
        // the path and the new lines around it are compared as they are.
        std::string name = glyph_utf8(t.bytes);
        std::optional<ProgramExit> exit;
        EXPECT_EQ(run_captured([&] { fatal_exit(*prog, EXIT_DB_NOT_FOUND); }, &exit),
                  "Error: " + name + " NOT Found\n");
        EXPECT_EQ(run_captured([&] { fatal_exit(*prog, EXIT_DB_OPEN); }, &exit),
                  "Error: Opening C:\\OPUS\\" + name + "\n");
        EXPECT_EQ(run_ending(
                      *prog, [&] { fatal_exit(*prog, EXIT_NORMAL); }, &exit),
                  " Done: [C:\\OPUS\\" + name + "]\n");
    }
}

} // namespace
