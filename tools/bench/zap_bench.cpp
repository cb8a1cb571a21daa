// bench, database figures of the zap and the expiration reset: batch /Z by each method and
// batch /E over a generated board of 65,535 users, as ratios to copying its user file and
// flushing the copy (the median of three runs, each on a fresh board), and the peak memory of
// each run. Every figure is the whole batch run as cron starts it: start-up, the pass, the
// flushes, the replacement and the index program.
#include "db_bench.h"

#include "platform/dos_file.h"
#include "program.h"
#include "utilities/zap.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t RECORDS = 65535;
constexpr uint32_t SEED = 11;
constexpr double MIB = 1024.0;
constexpr long CONFIG_METHOD_OFFSET = 20; // sort_zap_method in DARO.INI's header
constexpr int TRIALS = 3;                 // batch runs per row, each on a fresh board

// Sets the board's sort and zap method (1 Fast, 2 Safe) in its DARO.INI.
bool set_method(const BigBoard &board, char method) {
    std::fstream ini(board.folder + "DARO.INI", std::ios::in | std::ios::out | std::ios::binary);
    if (!ini) return false;
    ini.seekp(CONFIG_METHOD_OFFSET);
    ini.put(method);
    return static_cast<bool>(ini);
}

// The number in " %u Records Removed. " of a zap's output, or -1.
long removed_count(const std::string &output) {
    size_t at = output.find(" Records Removed. ");
    if (at == std::string::npos) return -1;
    size_t start = output.rfind(' ', at - 1);
    return std::strtol(output.c_str() + start + 1, nullptr, 10);
}

// Deletes the board's per-user files; their number.
int remove_user_files(const BigBoard &board) {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(board.folder)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".BBS" || ext == ".GBS") n += std::filesystem::remove(entry.path()) ? 1 : 0;
    }
    return n;
}

// The time the file system takes to let go of a replaced file of the board's user file's size
// (cached and on disk, written a mebibyte at a time as the floor writes: a file written in
// small pieces takes much longer) when a flushed copy is renamed over it: part of every Safe zap,
// which the copy-and-flush floor leaves out (it deletes its copy after its clock stops). Seconds,
// or a negative value when it could not be measured.
double release_seconds(const BigBoard &board) {
    std::string old_file = board.folder + "OLD.TMP", new_file = board.folder + "NEW.TMP";
    if (!copy_file_flushed(board.user_dat, old_file) ||
        !copy_file_flushed(board.user_dat, new_file))
        return -1;
    double start = bench_now();
    bool ok = rename(new_file.c_str(), old_file.c_str()) == 0;
    double took = bench_now() - start;
    unlink(old_file.c_str());
    unlink(new_file.c_str());
    return ok ? took : -1;
}

// One trial: a fresh board, its floor and one batch run; false when the run failed.
struct Trial {
    double ratio = 0;   // the run's seconds over the floor's
    double release = 0; // seconds of letting go of a replaced file of the board's size
    long peak_kib = 0;
    long removed = -1;
};

bool run_trial(const DbBenchContext &ctx, const char *name, char method,
               const std::vector<std::string> &args, bool with_files, Trial &trial) {
    BigBoard board;
    std::string folder = ctx.scratch + "zap/";
    if (!write_big_board(folder, RECORDS, SEED, board) || !set_method(board, method)) return false;
    if (!with_files) remove_user_files(board);
    double floor = copy_and_flush_seconds(board);
    trial.release = release_seconds(board);
    ChildRun run = run_daro_batch(board, args);
    if (run.exit_code != 0 || floor <= 0) {
        std::printf("%s: exit code %d\n%s\n", name, run.exit_code, run.output.c_str());
        return false;
    }
    trial.ratio = run.seconds / floor;
    trial.peak_kib = run.peak_kib;
    trial.removed = removed_count(run.output);
    return true;
}

// The rows of one batch run, each figure the median of TRIALS trials (as the floor is a
// median of three copies), peak memory the largest of them. A row for information prints
// its ratio and no verdict. False when over a bound or failed.
bool timed_run(const DbBenchContext &ctx, const char *name, char method,
               const std::vector<std::string> &args, double bound, bool with_files = false,
               bool information = false) {
    std::vector<Trial> trials(TRIALS);
    for (Trial &t : trials)
        if (!run_trial(ctx, name, method, args, with_files, t)) return false;
    std::sort(trials.begin(), trials.end(),
              [](const Trial &a, const Trial &b) { return a.ratio < b.ratio; });
    const Trial &median = trials[TRIALS / 2];
    long peak = 0;
    for (const Trial &t : trials)
        peak = std::max(peak, t.peak_kib);
    char label[128];
    if (median.removed >= 0)
        std::snprintf(label, sizeof label, "%s (%ld removed): x copy-and-flush", name,
                      median.removed);
    else
        std::snprintf(label, sizeof label, "%s: x copy-and-flush", name);
    bool ok = true;
    if (information)
        std::printf("%-58s %10.3f x    (information, no bound)\n", label, median.ratio);
    else
        ok = bench_row(label, median.ratio, bound, "x");
    std::snprintf(label, sizeof label, "%s: peak memory", name);
    ok = bench_row(label, static_cast<double>(peak) / MIB, 16, "MiB") && ok;
    return ok;
}

// One zap in process as the batch run calls it (/Z900 on the board's own database), on a fresh
// board: its seconds over the floor's, or a negative value when it removed nobody.
double zap_in_process_ratio(const DbBenchContext &ctx, uint8_t method) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "zap/", RECORDS, SEED, board)) return -1;
    remove_user_files(board);
    double floor = copy_and_flush_seconds(board);
    std::unique_ptr<Program> prog = open_board_program(board);
    if (!prog || floor <= 0) return -1;
    prog->frame.run_flags |= RUN_ZAP_REQUESTED;
    prog->frame.zap_days = 900;
    prog->frame.live_database = true;
    prog->config.sort_zap_method = method;
    double took = 0;
    {
        QuietStdout quiet;
        double start = bench_now();
        zap_database(*prog);
        took = bench_now() - start;
    }
    bool removed = prog->store.record_count < RECORDS;
    if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    return removed ? took / floor : -1;
}

// The zap's own work, from the exclusive open to the shared reopening (pass, flushes,
// replacement), without the process start, the start-up and the index program that the
// batch rows include: the median of TRIALS, for reading the batch rows.
void in_process_row(const DbBenchContext &ctx, const char *name, uint8_t method) {
    double t[TRIALS];
    for (double &v : t)
        v = zap_in_process_ratio(ctx, method);
    std::sort(t, t + TRIALS);
    if (t[0] < 0) {
        std::printf("%s: the zap in process failed\n", name);
        return;
    }
    std::printf("%-58s %10.3f x    (information: the zap's own work)\n", name, t[TRIALS / 2]);
}

// The release of a replaced user file, measured beside the Safe runs, for reading their row.
void release_row(const DbBenchContext &ctx) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "zap/", RECORDS, SEED, board)) return;
    remove_user_files(board);
    double floor = copy_and_flush_seconds(board);
    double t[TRIALS];
    for (double &v : t)
        v = release_seconds(board);
    std::sort(t, t + TRIALS);
    if (floor <= 0 || t[0] < 0) return;
    std::printf("%-58s %10.3f x    (information: inside the Safe rows)\n",
                "releasing the replaced 64 MiB user file: x copy-and-flush", t[TRIALS / 2] / floor);
}

} // namespace

bool zap_bench_rows(const DbBenchContext &ctx) {
    // Users idle for 900 days or more, and those marked Purge: about a tenth of the board.
    const std::vector<std::string> zap = {"/Z900", "/NS"};
    bool ok = timed_run(ctx, "batch /Z Safe, 65,535 users", '\x02', zap, 1.5);
    in_process_row(ctx, "zap Safe in process: x copy-and-flush", 2);
    release_row(ctx);
    ok = timed_run(ctx, "batch /Z Fast, 65,535 users", '\x01', zap, 1.5) && ok;
    in_process_row(ctx, "zap Fast in process: x copy-and-flush", 1);
    ok = timed_run(ctx, "batch /E30, 65,535 users", '\x01', {"/E30", "/NS"}, 1.0) && ok;
    // The same zaps where the board's per-user files follow their records: thousands of
    // renames, each a journaled change of the folder. No figure is asked of them; they show
    // what the files add.
    ok =
        timed_run(ctx, "batch /Z Safe, 65,535 users and their files", '\x02', zap, 0, true, true) &&
        ok;
    ok =
        timed_run(ctx, "batch /Z Fast, 65,535 users and their files", '\x01', zap, 0, true, true) &&
        ok;
    return ok;
}
