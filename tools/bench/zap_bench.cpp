// bench, database figures of the zap and the expiration reset: batch /Z by each method and
// batch /E over a generated board of 65,535 users, as ratios to copying its user file and
// flushing the copy, and the peak memory of each run.
#include "db_bench.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t RECORDS = 65535;
constexpr uint32_t SEED = 11;
constexpr double MIB = 1024.0;
constexpr long CONFIG_METHOD_OFFSET = 20; // sort_zap_method in DARO.INI's header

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

// One timed batch run on a fresh board (without its per-user files unless with_files): its
// rows; false when over or failed.
bool timed_run(const DbBenchContext &ctx, const char *name, char method,
               const std::vector<std::string> &args, double bound, bool with_files = false) {
    BigBoard board;
    std::string folder = ctx.scratch + "zap/";
    if (!write_big_board(folder, RECORDS, SEED, board) || !set_method(board, method)) return false;
    if (!with_files) remove_user_files(board);
    double floor = copy_and_flush_seconds(board);
    ChildRun run = run_daro_batch(board, args);
    if (run.exit_code != 0 || floor <= 0) {
        std::printf("%s: exit code %d\n%s\n", name, run.exit_code, run.output.c_str());
        return false;
    }
    long removed = removed_count(run.output);
    char label[96];
    if (removed >= 0)
        std::snprintf(label, sizeof label, "%s (%ld removed): x copy-and-flush", name, removed);
    else
        std::snprintf(label, sizeof label, "%s: x copy-and-flush", name);
    bool ok = bench_row(label, run.seconds / floor, bound, "x");
    std::snprintf(label, sizeof label, "%s: peak memory", name);
    return bench_row(label, static_cast<double>(run.peak_kib) / MIB, 16, "MiB") && ok;
}

} // namespace

bool zap_bench_rows(const DbBenchContext &ctx) {
    // Users idle for 900 days or more, and those marked Purge: about a tenth of the board.
    const std::vector<std::string> zap = {"/Z900", "/NS"};
    bool ok = timed_run(ctx, "batch /Z Safe, 65,535 users", '\x02', zap, 1.5);
    ok = timed_run(ctx, "batch /Z Fast, 65,535 users", '\x01', zap, 1.5) && ok;
    ok = timed_run(ctx, "batch /E30, 65,535 users", '\x01', {"/E30", "/NS"}, 1.0) && ok;
    // The same zaps where the board's per-user files follow their records: thousands of
    // renames, each a journaled change of the folder.
    ok =
        timed_run(ctx, "batch /Z Safe, 65,535 users and their files", '\x02', zap, 1.5, true) && ok;
    ok =
        timed_run(ctx, "batch /Z Fast, 65,535 users and their files", '\x01', zap, 1.5, true) && ok;
    return ok;
}
