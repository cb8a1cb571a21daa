// bench, database figures of Find, Verify and the report: each runs in-process on a board
// program with scripted keys and is timed against the floor of the same run.
//
//   verify over 1,634 records          <= 2 x a plain read of the same records
//   a report to a file, 65,535 records,
//     132 columns, every detail group  <= 2 x (a plain read + writing a file of its size)
//   a find over 65,535 records that
//     matches only the last one        <= 2 x a plain read

#include "db_bench.h"

#include "console/key_input.h"
#include "editor/find_search.h"
#include "platform/dos_file.h"
#include "program.h"
#include "userdb/user_record.h"
#include "utilities/report.h"
#include "utilities/verify.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double RATIO_BOUND = 2.0;
constexpr uint32_t VERIFY_RECORDS = 1634; // the most Verify takes
constexpr uint32_t ALL_RECORDS = 65535;
constexpr const char *NEEDLE = "ONLY THE LAST ONE";

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Medians of eleven timings of a utility and of its floor, taken in turns after one untimed
// run of each (so both find the file's pages and their memory warm, and a change in the
// machine's load weighs on both alike; a shared machine's load comes and goes within a
// second, and eleven turns outlast more of it than five). A failed run gives a negative
// utility time.
constexpr int TURNS = 11;
struct Timings {
    double utility = -1;
    double floor = 0;
};
template <typename Run, typename Floor>
Timings timed_in_turns(Run run, Floor floor) {
    run();
    floor();
    double u[TURNS], f[TURNS];
    for (int i = 0; i < TURNS; i++) {
        f[i] = floor();
        u[i] = run();
        if (u[i] < 0) return {};
    }
    std::sort(u, u + TURNS);
    std::sort(f, f + TURNS);
    return {u[TURNS / 2], f[TURNS / 2]};
}

// Seconds of one run of utility on a fresh board program typing keys; what follows a '|' is
// typed after a pause (the line editor drops keys typed ahead of it).
double timed_utility(const BigBoard &board, void (*utility)(Program &), const std::string &keys) {
    std::unique_ptr<Program> prog = open_board_program(board);
    if (!prog) return -1;
    size_t at = 0;
    for (int64_t delay = 0;; delay = 1000) {
        size_t bar = keys.find('|', at);
        prog->keys.script.push_back({delay, keys.substr(at, bar - at)});
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    double start = now_seconds();
    utility(*prog);
    double took = now_seconds() - start;
    // Closed here, not left open: each open handle holds a lock on the file, and every close
    // of it by this process would go through all of them.
    if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    return took;
}

// Puts the needle into the comment of the board's last record, and only there.
bool plant_needle(const BigBoard &board) {
    std::fstream f(board.user_dat, std::ios::in | std::ios::out | std::ios::binary);
    UserRecord r;
    std::streamoff at = std::streamoff{board.records - 1} * sizeof r;
    f.seekg(at);
    f.read(reinterpret_cast<char *>(&r), sizeof r);
    set_field_text(r.comment, NEEDLE);
    f.seekp(at);
    f.write(reinterpret_cast<const char *>(&r), sizeof r);
    return static_cast<bool>(f);
}

// Seconds of writing bytes to a new file with large writes, as the page cache takes them.
double write_file_seconds(const std::string &path, size_t bytes) {
    std::vector<char> buf(1 << 20, 'x');
    double start = now_seconds();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    size_t done = 0;
    while (fd >= 0 && done < bytes) {
        ssize_t n = write(fd, buf.data(), std::min(buf.size(), bytes - done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
    double took = now_seconds() - start;
    unlink(path.c_str());
    return took;
}

bool verify_row(const DbBenchContext &ctx) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "verify/", VERIFY_RECORDS, 7, board)) return false;
    Timings t = timed_in_turns([&] { return timed_utility(board, verify_database, "A"); },
                               [&] { return plain_read_seconds(board, board.records); });
    if (t.utility < 0) return false;
    std::printf("%-58s %10.3f ms\n", "verify: plain read of 1,634 records", t.floor * 1000);
    std::printf("%-58s %10.3f ms\n", "verify of 1,634 records", t.utility * 1000);
    return bench_row("verify of 1,634 records / plain read", t.utility / t.floor, RATIO_BOUND, "x");
}

bool find_and_report_rows(const DbBenchContext &ctx) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "find/", ALL_RECORDS, 3, board)) return false;
    if (!plant_needle(board)) return false;
    auto read = [&] { return plain_read_seconds(board, board.records); };

    std::string keys = std::string("O|") + NEEDLE + "\rN";
    Timings find = timed_in_turns([&] { return timed_utility(board, find_dialog, keys); }, read);
    if (find.utility < 0) return false;
    std::printf("%-58s %10.3f ms\n", "find: plain read of 65,535 records", find.floor * 1000);
    std::printf("%-58s %10.3f ms\n", "find matching only record 65,535", find.utility * 1000);
    bool ok = bench_row("find matching only record 65,535 / plain read", find.utility / find.floor,
                        RATIO_BOUND, "x");

    // File, pages of 6 lines per inch, blank lines, 132 columns, groups 1-3, all records, no
    // passwords (asked only where the board keeps them in the clear), last name last. The
    // first run gives the size of the file the floor writes. The report goes into a folder of
    // its own: a new name in the board's folder, among its thousands of per-user files, costs
    // a search of that folder (about 3 ms for the 10,900 here) whatever the report holds.
    std::string folder = board.folder + "REPORTS/";
    std::filesystem::create_directories(folder);
    std::string report = folder + "REPORT.TXT";
    auto run = [&] {
        std::filesystem::remove(report);
        return timed_utility(board, run_report, "F|" + report + "\rY6YW23\rNNL");
    };
    run();
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(report, ec);
    if (ec || size == 0) {
        std::printf("report: no report file was written\n");
        return false;
    }
    Timings t = timed_in_turns(run, [&] {
        return read() + write_file_seconds(folder + "W.TMP", static_cast<size_t>(size));
    });
    if (t.utility < 0) return false;
    std::printf("%-58s %10.3f ms\n", "report: plain read + writing the report's size",
                t.floor * 1000);
    std::printf("%-58s %10.3f ms\n", "report of 65,535 records, 132 columns", t.utility * 1000);
    char name[80];
    std::snprintf(name, sizeof name, "report of 65,535 records, 132 col (%.1f MiB) / floor",
                  static_cast<double>(size) / (1 << 20));
    return bench_row(name, t.utility / t.floor, RATIO_BOUND, "x") && ok;
}

} // namespace

bool find_bench_rows(const DbBenchContext &ctx) {
    setenv("DARO_PAUSE_SCALE", "0", 1);
    bool verify = verify_row(ctx);
    bool rest = find_and_report_rows(ctx);
    return verify && rest;
}
