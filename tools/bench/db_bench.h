#pragma once
// bench, database figures: the utilities over a generated board of up to 65,535 users, each
// timed against the floor of the same run (copying the user file and flushing the copy, or a
// plain read of it), with the peak memory of the batch runs.
//
// Each utility adds one function `bool <x>_bench_rows(const DbBenchContext &ctx)` in its own
// file tools/bench/<x>_bench.cpp and one line in db_bench_sections[] (db_bench.cpp).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Program;

// A generated board: USER.DAT of `records` users written by mkdemo (varied names, cities,
// privileges, keys, dates, Purge/ReUse statuses, some expiring), per-user .BBS/.GBS files for
// every ninth user, OPUS.PRM naming that USER.DAT, an empty STATUS folder and a DARO.INI.
struct BigBoard {
    std::string folder;   // ends in '/'
    std::string user_dat; // folder + "USER.DAT"
    uint32_t records = 0;
};

// What every row function gets.
struct DbBenchContext {
    std::string scratch; // a temporary folder for boards, removed after the run
};

// Writes a board of `records` users into folder (created); the same seed gives the same users.
bool write_big_board(const std::string &folder, uint32_t records, uint32_t seed, BigBoard &out);

// Copies USER.DAT to a scratch file in the folder with large writes and fdatasync: the floor
// of rewriting the file. Seconds, the median of three.
double copy_and_flush_seconds(const BigBoard &board);

// Reads the first `records` records of USER.DAT with large reads: the plain-read floor.
// Seconds, the median of three after one untimed read (file pages and buffer warm).
double plain_read_seconds(const BigBoard &board, uint32_t records);

// One batch run of the daro beside bench.
struct ChildRun {
    double seconds = 0; // wall time
    long peak_kib = 0;  // peak resident memory of the child
    int exit_code = -1;
    std::string output; // standard output and error together
};

// Runs the daro beside bench in board.folder with args, standard input from /dev/null and the
// board's environment (DARO_DRIVE_C, OPUS, TZ, DARO_PAUSE_SCALE=0).
ChildRun run_daro_batch(const BigBoard &board, const std::vector<std::string> &args);

// A Program over the board as the editor has it (settings of the board's DARO.INI, database
// open shared, record 1 read, tag table sized, keys scripted, terminal output counted and
// dropped), for in-process figures of the interactive utilities.
std::unique_ptr<Program> open_board_program(const BigBoard &board);

// Seconds on the monotonic clock, for the rows' timings.
double bench_now();

// Copies src over dst with large reads and writes and flushes the copy; false when it failed.
bool copy_file_flushed(const std::string &src, const std::string &dst);

// The median of three timings of fn; negative (failed) when any of them failed.
template <typename Fn>
double median_of_three(Fn fn) {
    double t[3];
    for (double &v : t)
        v = fn();
    std::sort(t, t + 3);
    return t[0] < 0 ? -1 : t[1];
}

// Standard output goes to /dev/null while it lives: a utility run in process prints its
// progress and messages, which would break the table.
struct QuietStdout {
    int saved = -1;
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;
};

// Prints one table row: name, value with unit, bound, PASS or OVER; true when within.
bool bench_row(const char *name, double value, double bound, const char *unit);

// Runs the sections of the database figures (every one, or the floors and the one whose name
// begins with `only`); 0 when every figure run is within its bound.
int db_bench(const std::string &only);

// The rows of each utility (tools/bench/<x>_bench.cpp).
bool global_bench_rows(const DbBenchContext &ctx);
bool zap_bench_rows(const DbBenchContext &ctx); // zap_bench.cpp: batch /Z Safe and Fast, /E
