#pragma once
// Running the real program on a demo board: a board made by mkdemo in a temporary folder, and
// the surroundings daro needs there (drive C: mapped to the board, OPUS naming its parameter
// file, a fixed time zone, pauses scaled to nothing).

#include "e2e/support/batch_run.h"
#include "e2e/support/vterm_session.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The programs under test, as the build left them.
const char *daro_binary();
const char *mkdemo_binary();

// A demo board in a folder of its own, removed with the object.
struct DemoBoard {
    TempDir dir;
    std::string opus = "C:\\OPUS.PRM";   // the OPUS variable: the parameter file on drive C:
    std::string tz = "EST5EDT";          // the TZ variable
    std::string program = daro_binary(); // the daro that runs
    // The board's folder (ends with '/'), which is also drive C: and the working folder.
    const std::string &path() const { return dir.path; }
    // Writes the board with mkdemo; fails with mkdemo's output when it cannot.
    testing::AssertionResult build();
    // Copies daro into the board's folder and runs that copy from then on, as an installed
    // program: its configuration file is then the board's DARO.INI, whatever lies beside the
    // build's daro (the program looks beside itself before the current folder).
    testing::AssertionResult install_daro();
};

// The environment entries of a run on the board.
std::vector<std::string> daro_environment(const DemoBoard &board);

// daro started in an 80 x 25 terminal in the board's folder.
SessionOptions daro_session_options(const DemoBoard &board,
                                    const std::vector<std::string> &args = {});
std::unique_ptr<VtermSession> start_daro(const DemoBoard &board,
                                         const std::vector<std::string> &args = {});

// daro run without a terminal in the board's folder (standard input /dev/null).
BatchOptions daro_batch_options(const DemoBoard &board, const std::vector<std::string> &args = {});
BatchResult run_daro_batch(const DemoBoard &board, const std::vector<std::string> &args = {});
