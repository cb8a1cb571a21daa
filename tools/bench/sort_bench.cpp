// bench, the batch sort: a 2,335-record range of a 65,535-user board sorted by last name, by
// the copy method (Safe) and by the in-place method (Fast, a few percent of the database
// moving), each against the copy-and-flush floor of the same run, with the peak memory.
#include "db_bench.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t METHOD_FAST = 1;
constexpr uint8_t METHOD_SAFE = 2;
constexpr int METHOD_OFFSET = 20; // item P in the header of DARO.INI

// Copies src over dst with large writes and flushes it (untimed: puts the board back).
bool restore_file(const std::string &src, const std::string &dst) {
    int in = open(src.c_str(), O_RDONLY);
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(1 << 20);
    while (ok) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write(out, buf.data(), static_cast<size_t>(n)) == n;
    }
    ok = ok && fsync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok;
}

// Sets item P (Fast or Safe) in the board's DARO.INI.
bool set_method(const BigBoard &board, uint8_t method) {
    int fd = open((board.folder + "DARO.INI").c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool ok = pwrite(fd, &method, 1, METHOD_OFFSET) == 1;
    close(fd);
    return ok;
}

// The median of three sorts by method, each from the original database; false when a run
// failed. peak_kib is the largest of the three.
bool time_sort(const BigBoard &board, const std::string &original, uint8_t method, double &seconds,
               long &peak_kib) {
    if (!set_method(board, method)) return false;
    double t[3];
    peak_kib = 0;
    for (double &v : t) {
        if (!restore_file(original, board.user_dat)) return false;
        ChildRun run = run_daro_batch(board, {"/ONL,,2,2336"});
        if (run.exit_code != 0 || run.output.find("Done.") == std::string::npos) {
            std::fprintf(stderr, "bench: the sort failed (%d):\n%s\n", run.exit_code,
                         run.output.c_str());
            return false;
        }
        v = run.seconds;
        peak_kib = std::max(peak_kib, run.peak_kib);
    }
    std::sort(t, t + 3);
    seconds = t[1];
    return true;
}

} // namespace

bool sort_bench_rows(const DbBenchContext &ctx) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "sort/", 65535, 7, board)) return false;
    std::string original = board.folder + "USER.ORIG";
    if (!restore_file(board.user_dat, original)) return false;
    double copy = copy_and_flush_seconds(board);
    double safe = 0, fast = 0;
    long safe_kib = 0, fast_kib = 0;
    if (copy <= 0 || !time_sort(board, original, METHOD_SAFE, safe, safe_kib) ||
        !time_sort(board, original, METHOD_FAST, fast, fast_kib))
        return false;
    bool ok = true;
    ok &= bench_row("sort Safe, 2,335 of 65,535 records / copy and flush", safe / copy, 1.5, "x");
    ok &= bench_row("sort Fast, 2,335 of 65,535 moving / copy and flush", fast / copy, 0.25, "x");
    ok &= bench_row("sort Safe, peak memory", safe_kib / 1024.0, 16, "MiB");
    ok &= bench_row("sort Fast, peak memory", fast_kib / 1024.0, 16, "MiB");
    unlink(original.c_str());
    return ok;
}
