// bench, the sort: a 2,335-record range of a 65,535-user board sorted by last name, by the copy
// method (Safe) and by the in-place method (Fast, a few percent of the database moving).
//
// The records' figures time the sort itself in process (sort_database as a batch run calls
// it, from the exclusive open to the reopening) on the board's file taken as a database that
// is not the board's own, so only records move, against the copy-and-flush floor of the same
// run. The renumbering of the per-user files that follows on the board's own database is held
// against its own floor, one listing of the folder and one bare rename per file of the range:
// on this board those renames alone cost about a third of the copy. Shown beside them: the
// sort with the files following, and the whole batch run (`daro /O...`: start-up, the sort,
// the index program, the settings save) with its peak memory. Each figure is the median of
// three runs, each from the original database and per-user files.
#include "db_bench.h"

#include "platform/dos_file.h"
#include "program.h"
#include "userdb/user_record.h"
#include "utilities/sort.h"
#include "utilities/user_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t METHOD_FAST = 1;
constexpr uint8_t METHOD_SAFE = 2;
constexpr int METHOD_OFFSET = 20; // item P in the header of DARO.INI
constexpr uint16_t FIRST = 2, LAST = 2336;

std::vector<std::string> folder_names(const std::string &folder) {
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d))
        names.push_back(e->d_name);
    closedir(d);
    return names;
}

// The per-user files of the sorted range (and what a sort may leave: rescues, the temporary).
bool in_range_file(const std::string &name) {
    if (name == "DARO$TMP.CWF") return true;
    FoundUserFile f;
    bool bak = name.size() > 4 && name.compare(name.size() - 4, 4, ".BAK") == 0;
    if (!bak && !parse_user_file_name(name, f)) return false;
    unsigned number = static_cast<unsigned>(std::atoi(name.c_str()));
    return number >= FIRST && number <= LAST;
}

// The board as generated: the user file and the per-user files of the range, kept aside.
struct Original {
    std::string user_dat; // a copy of USER.DAT
    std::string files;    // a folder of hard links to the range's per-user files
    std::vector<std::string> names;
};

bool keep_original(const BigBoard &board, Original &o) {
    o.user_dat = board.folder + "USER.ORIG";
    o.files = board.folder + "ORIG/";
    if (!copy_file_flushed(board.user_dat, o.user_dat) || mkdir(o.files.c_str(), 0755) != 0)
        return false;
    for (const std::string &name : folder_names(board.folder)) {
        if (!in_range_file(name)) continue;
        if (link((board.folder + name).c_str(), (o.files + name).c_str()) != 0) return false;
        o.names.push_back(name);
    }
    return true;
}

// Puts the user file and the range's per-user files back as generated (untimed).
bool restore_board(const BigBoard &board, const Original &o) {
    for (const std::string &name : folder_names(board.folder))
        if (in_range_file(name)) unlink((board.folder + name).c_str());
    for (const std::string &name : o.names)
        if (link((o.files + name).c_str(), (board.folder + name).c_str()) != 0) return false;
    return copy_file_flushed(o.user_dat, board.user_dat);
}

// Sets item P (Fast or Safe) in the board's DARO.INI, for the batch runs.
bool set_method(const BigBoard &board, uint8_t method) {
    int fd = open((board.folder + "DARO.INI").c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool ok = pwrite(fd, &method, 1, METHOD_OFFSET) == 1;
    close(fd);
    return ok;
}

// True when record n of the two files is the same.
bool same_record(const std::string &a, const std::string &b, uint16_t n) {
    char ra[1024] = {}, rb[1024] = {};
    int fa = open(a.c_str(), O_RDONLY), fb = open(b.c_str(), O_RDONLY);
    bool read = fa >= 0 && fb >= 0 && pread(fa, ra, sizeof ra, off_t{n - 1} * 1024) == 1024 &&
                pread(fb, rb, sizeof rb, off_t{n - 1} * 1024) == 1024;
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    return read && std::memcmp(ra, rb, sizeof ra) == 0;
}

// One sort in process as /ONL,,2,2336 runs it; live: the board's own database (the per-user
// files follow). Seconds of sort_database, or -1 when the sort did not reach its end.
double sort_in_process(const BigBoard &board, const Original &o, uint8_t method, bool live) {
    if (!restore_board(board, o)) return -1;
    std::unique_ptr<Program> prog = open_board_program(board);
    if (!prog) return -1;
    FrameState &f = prog->frame;
    f.run_flags |= RUN_SORT_REQUESTED;
    f.sort_primary = SORT_LAST_NAME | SORT_DESCENDING;
    f.sort_secondary = 0;
    f.sort_start = FIRST;
    f.sort_end = LAST;
    f.live_database = live;
    prog->config.sort_zap_method = method;
    double took = 0;
    {
        QuietStdout quiet;
        double start = bench_now();
        sort_database(*prog);
        took = bench_now() - start;
    }
    if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    bool sorted = !same_record(board.user_dat, o.user_dat, FIRST);
    bool renamed = false;
    for (const std::string &n : o.names)
        renamed = renamed || access((board.folder + n).c_str(), F_OK) != 0;
    return sorted && renamed == live ? took : -1;
}

// The whole batch run of the same sort: seconds, with the largest peak memory of the three.
double batch_run(const BigBoard &board, const Original &o, uint8_t method, long &peak_kib) {
    peak_kib = 0;
    if (!set_method(board, method)) return -1;
    return median_of_three([&] {
        if (!restore_board(board, o)) return -1.0;
        ChildRun run = run_daro_batch(board, {"/ONL,,2,2336"});
        if (run.exit_code != 0 || run.output.find("Done.") == std::string::npos) {
            std::fprintf(stderr, "bench: the sort failed (%d):\n%s\n", run.exit_code,
                         run.output.c_str());
            return -1.0;
        }
        peak_kib = std::max(peak_kib, run.peak_kib);
        return run.seconds;
    });
}

// The floor of renumbering the range's per-user files: one listing of the folder and one
// rename of each file to a free name (put back untimed).
double rename_floor(const BigBoard &board, const Original &o) {
    if (!restore_board(board, o)) return -1;
    double start = bench_now();
    size_t listed = folder_names(board.folder).size();
    for (const std::string &name : o.names)
        if (rename((board.folder + name).c_str(), (board.folder + "R" + name).c_str()) != 0)
            return -1;
    double took = bench_now() - start;
    for (const std::string &name : o.names)
        rename((board.folder + "R" + name).c_str(), (board.folder + name).c_str());
    return listed > 0 ? took : -1;
}

int compare_entries(const Program &prog, const void *x, const void *y) {
    return compare_sort_entries(prog.frame, *static_cast<const SortEntry *>(x),
                                *static_cast<const SortEntry *>(y));
}

// The former numbers of the sorted range as the sort's table leaves them: the range's keys
// sorted with the sort's own compare.
std::vector<uint16_t> sorted_formers(Program &prog, const BigBoard &board) {
    std::vector<SortEntry> table(LAST - FIRST + 1u);
    FILE *f = std::fopen(board.user_dat.c_str(), "rb");
    if (!f || std::fseek(f, long{FIRST - 1} * 1024, SEEK_SET) != 0) {
        if (f) std::fclose(f);
        return {};
    }
    FrameState &frame = prog.frame;
    frame.sort_primary = SORT_LAST_NAME | SORT_DESCENDING;
    frame.sort_secondary = SORT_PRIVILEGE | SORT_DESCENDING; // the default under a name key
    for (size_t i = 0; i < table.size(); ++i) {
        UserRecord rec{};
        if (std::fread(&rec, sizeof rec, 1, f) != 1) break;
        normalize_record(rec);
        table[i].former = table[i].source = static_cast<uint16_t>(FIRST + i);
        build_sort_key(rec, frame.sort_primary, frame.sort_secondary, false, table[i].key1);
        build_sort_key(rec, frame.sort_secondary, frame.sort_primary, false, table[i].key2);
    }
    std::fclose(f);
    QuietStdout quiet;
    shell_sort(prog, table.data(), table.size(), sizeof(SortEntry), compare_entries);
    std::vector<uint16_t> formers;
    for (const SortEntry &e : table)
        formers.push_back(e.former);
    return formers;
}

// One renumbering of the range's per-user files after the sort, in process; seconds, or -1
// when no file moved.
double renumber_in_process(const BigBoard &board, const Original &o) {
    if (!restore_board(board, o)) return -1;
    std::unique_ptr<Program> prog = open_board_program(board);
    if (!prog) return -1;
    std::vector<uint16_t> formers = sorted_formers(*prog, board);
    if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    prog->store.db_handle = -1;
    prog->frame.run_flags |= RUN_SORT_REQUESTED;
    if (formers.size() != LAST - FIRST + 1u) return -1;
    double took = 0;
    {
        QuietStdout quiet;
        double start = bench_now();
        renumber_user_files(*prog, FIRST, LAST, formers);
        took = bench_now() - start;
    }
    size_t moved = 0;
    for (const std::string &n : o.names)
        moved += access((board.folder + n).c_str(), F_OK) != 0;
    return moved > 0 ? took : -1;
}

void info_row(const char *name, double value, const char *unit) {
    std::printf("%-58s %10.3f %-4s\n", name, value, unit);
}

} // namespace

bool sort_bench_rows(const DbBenchContext &ctx) {
    setenv("DARO_PAUSE_SCALE", "0", 1);
    BigBoard board;
    Original o;
    if (!write_big_board(ctx.scratch + "sort/", 65535, 7, board) || !keep_original(board, o) ||
        o.names.empty())
        return false;
    // The floor is taken beside every sort, so a machine busy with other work weighs on both.
    std::vector<double> copies;
    auto in_process = [&](uint8_t method, bool live) {
        return median_of_three([&] {
            copies.push_back(copy_and_flush_seconds(board));
            return sort_in_process(board, o, method, live);
        });
    };
    double safe = in_process(METHOD_SAFE, true), fast = in_process(METHOD_FAST, true);
    double safe_records = in_process(METHOD_SAFE, false);
    double fast_records = in_process(METHOD_FAST, false);
    double floor_files = median_of_three([&] { return rename_floor(board, o); });
    double files = median_of_three([&] { return renumber_in_process(board, o); });
    long safe_kib = 0, fast_kib = 0;
    double safe_batch = batch_run(board, o, METHOD_SAFE, safe_kib);
    double fast_batch = batch_run(board, o, METHOD_FAST, fast_kib);
    restore_board(board, o);
    std::sort(copies.begin(), copies.end());
    double copy = copies[copies.size() / 2];
    if (copies.front() <= 0 || safe < 0 || fast < 0 || safe_records < 0 || fast_records < 0 ||
        floor_files <= 0 || files < 0 || safe_batch < 0 || fast_batch < 0) {
        std::printf("sort: a figure could not be measured\n");
        return false;
    }
    char name[80];
    std::snprintf(name, sizeof name, "sort: floor of its %zu per-user files (list, rename)",
                  o.names.size());
    std::printf("%-58s %10.1f ms\n", name, floor_files * 1000);
    std::printf("%-58s %10.1f ms\n", "sort: copy and flush, beside each sort", copy * 1000);
    bool ok = true;
    ok &=
        bench_row("sort Safe, records, in process / copy and flush", safe_records / copy, 1.5, "x");
    ok &= bench_row("sort Fast, records, in process / copy and flush", fast_records / copy, 0.25,
                    "x");
    std::snprintf(name, sizeof name, "sort: renumbering its %zu per-user files / their floor",
                  o.names.size());
    ok &= bench_row(name, files / floor_files, 1.25, "x");
    info_row("sort Safe, with per-user files, in process / copy+flush", safe / copy, "x");
    info_row("sort Fast, with per-user files, in process / copy+flush", fast / copy, "x");
    info_row("sort Safe, whole batch run daro /O / copy and flush", safe_batch / copy, "x");
    info_row("sort Fast, whole batch run daro /O / copy and flush", fast_batch / copy, "x");
    ok &= bench_row("sort Safe, peak memory of the batch run", safe_kib / 1024.0, 16, "MiB");
    ok &= bench_row("sort Fast, peak memory of the batch run", fast_kib / 1024.0, 16, "MiB");
    return ok;
}
