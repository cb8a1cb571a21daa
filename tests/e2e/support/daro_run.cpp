/*
 * Prepares a demo board and runs the editor on it, either in a terminal session or as a batch.
 * Both ways take the program, environment and working folder from the same board, so install_daro
 * has to come before the options are made if the board's own copy is to run.
 */
#include "e2e/support/daro_run.h"

#include <filesystem>

const char *daro_binary() {
    return DARO_BINARY;
}

const char *mkdemo_binary() {
    return MKDEMO_BINARY;
}

testing::AssertionResult DemoBoard::build() {
    BatchOptions options;
    options.path = mkdemo_binary();
    options.args = {path()};
    options.env = {"TZ=" + tz};
    options.timeout_ms = 30000;
    BatchResult r = run_batch(options);
    // A failed start is caught here too, since it leaves exit_code at -1.
    if (r.exit_code != 0 || r.timed_out)
        return testing::AssertionFailure() << "mkdemo " << path() << " failed\n" << r.describe();
    return testing::AssertionSuccess();
}

testing::AssertionResult DemoBoard::install_daro() {
    std::error_code ec;
    std::string copy = path() + "daro";
    std::filesystem::copy_file(daro_binary(), copy,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return testing::AssertionFailure()
               << "cannot copy " << daro_binary() << " to " << copy << ": " << ec.message();
    // Set only after the copy succeeded; options made earlier keep the previous path.
    program = copy;
    return testing::AssertionSuccess();
}

std::vector<std::string> daro_environment(const DemoBoard &board) {
    // Entries apply in order and later ones replace earlier ones, so a test can append
    // DARO_PAUSE_SCALE=0.5 to override the 0 here.
    return {"DARO_DRIVE_C=" + board.path(), "OPUS=" + board.opus, "TZ=" + board.tz,
            "DARO_PAUSE_SCALE=0"};
}

SessionOptions daro_session_options(const DemoBoard &board, const std::vector<std::string> &args) {
    SessionOptions options;
    options.path = board.program;
    options.args = args;
    options.env = daro_environment(board);
    options.workdir = board.path();
    return options;
}

std::unique_ptr<VtermSession> start_daro(const DemoBoard &board,
                                         const std::vector<std::string> &args) {
    // A failed start is not reported here; callers check started().
    return std::make_unique<VtermSession>(daro_session_options(board, args));
}

BatchOptions daro_batch_options(const DemoBoard &board, const std::vector<std::string> &args) {
    BatchOptions options;
    options.path = board.program;
    options.args = args;
    options.env = daro_environment(board);
    options.workdir = board.path();
    return options;
}

BatchResult run_daro_batch(const DemoBoard &board, const std::vector<std::string> &args) {
    return run_batch(daro_batch_options(board, args));
}
