// The helpers that run daro on a demo board: the board mkdemo writes, and the surroundings a
// run gets there (shown by running a shell in daro's place).
#include "e2e/support/daro_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// What a run sees, printed by a shell standing in for daro.
const char *PROBE = "echo \"[$DARO_DRIVE_C|$OPUS|$TZ|$DARO_PAUSE_SCALE|$(pwd)/]\"";

TEST(DaroRun, DemoBoardHoldsWhatDaroReads) {
    DemoBoard board;
    ASSERT_TRUE(board.build());
    namespace fs = std::filesystem;
    // This one has to stop the test, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(board.path() + "USER.DAT"));
    auto size = fs::file_size(board.path() + "USER.DAT");
    // Zero is also a multiple of 1024, so an empty database would pass the next check without this
    // one.
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % 1024, 0u) << "whole 1024-byte records";
    EXPECT_TRUE(fs::exists(board.path() + "OPUS.PRM")) << "the file OPUS names on drive C:";
    EXPECT_TRUE(fs::exists(board.path() + "DARO.INI"));
}

TEST(DaroRun, InstalledDaroRunsFromTheBoard) {
    DemoBoard board;
    // No build() here: installing the program needs no demo data on the board.
    ASSERT_TRUE(board.install_daro());
    EXPECT_EQ(board.program, board.path() + "daro");
    EXPECT_EQ(std::filesystem::file_size(board.program), std::filesystem::file_size(daro_binary()));
    EXPECT_EQ(daro_batch_options(board).path, board.program);
    EXPECT_EQ(daro_session_options(board).path, board.program);
    BatchOptions options = daro_batch_options(board);
    options.path = "/bin/sh";
    // The relative name is found only if the run starts in the board's folder, and -x tests the
    // execute permission, which the equal sizes cannot show.
    options.args = {"-c", "[ -x daro ] && echo runnable"};
    EXPECT_EQ(run_batch(options).out, "runnable\n");
}

TEST(DaroRun, BuildFailureShowsMkdemoOutput) {
    DemoBoard board;
    std::string kept = board.dir.path;
    // /dev/null is not a folder, so nothing can be created below it, whatever rights the test runs
    // with.
    board.dir.path = "/dev/null/board/";
    testing::AssertionResult r = board.build();
    // Put back before the checks, so the board goes out of scope with its own folder.
    board.dir.path = kept;
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("mkdemo /dev/null/board/ failed"), std::string::npos)
        << r.message();
}

TEST(DaroRun, BatchRunGetsTheBoardsSurroundings) {
    DemoBoard board;
    BatchOptions options = daro_batch_options(board, {"-c", PROBE});
    EXPECT_EQ(options.path, daro_binary());
    // Only the program is swapped; arguments, environment and folder stay as the helper made them.
    options.path = "/bin/sh";
    BatchResult r = run_batch(options);
    // The path ends in a slash, which is why the probe adds one after pwd.
    EXPECT_EQ(r.out, "[" + board.path() + "|C:\\OPUS.PRM|EST5EDT|0|" + board.path() + "]\n")
        << r.describe();
}

TEST(DaroRun, TerminalRunGetsTheBoardsSurroundings) {
    DemoBoard board;
    // Must be set before the options are made from the board.
    board.tz = "PST08";
    // The final read keeps the shell running while the screen is examined.
    SessionOptions options = daro_session_options(board, {"-c", std::string(PROBE) + "; read x"});
    EXPECT_EQ(options.path, daro_binary());
    EXPECT_EQ(options.columns, 80);
    EXPECT_EQ(options.rows, 25);
    options.path = "/bin/sh";
    VtermSession s(options);
    ASSERT_TRUE(
        s.wait_for_text("[" + board.path() + "|C:\\OPUS.PRM|PST08|0|" + board.path() + "]"));
}

} // namespace
