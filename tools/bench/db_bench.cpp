/*
 * Runs the database sections from one table and supplies the tools for measuring them. db_bench
 * makes a temporary folder, hands it to each chosen row function, turns the results into an exit
 * status and removes the folder. The helpers have mkdemo write a board, time copies and reads of
 * its user file, run daro over it as a child process, or open it inside this process. A failed
 * copy travels as a negative number of seconds through the median, so it has to be checked before
 * a value is compared with a bound.
 */
#include "db_bench.h"

#include "console/screen_output.h"
#include "frame/config_file.h"
#include "platform/dos_file.h"
#include "platform/process.h"
#include "platform/text_screen.h"
#include "program.h"
#include "userdb/record_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

bool find_bench_rows(const DbBenchContext &ctx); // find_bench.cpp

namespace {

constexpr size_t IO_CHUNK = 1 << 20; // the floors move the file a mebibyte at a time

// Seconds on the monotonic clock.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The folder of the running bench, where daro and mkdemo are built.
std::string build_folder() {
    return std::filesystem::path(process_executable_path()).parent_path().string() + "/";
}

// One copy of src to dst, flushed; seconds, or a negative value when it failed.
double copy_once(const std::string &src, const std::string &dst) {
    double start = now_seconds();
    bool ok = copy_file_flushed(src, dst);
    double took = now_seconds() - start;
    // Removed after the clock is read, so the deletion is not timed and the next copy creates its
    // file anew.
    unlink(dst.c_str());
    return ok ? took : -1;
}

// One read of the first bytes of path into buf; seconds.
double read_once(const std::string &path, size_t bytes, std::vector<char> &buf) {
    double start = now_seconds();
    int in = open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (in >= 0 && done < bytes) {
        // The last read is cut to what remains: 65,535 records are 67,107,840 bytes, so after 63
        // full chunks 1,047,552 bytes are asked for.
        ssize_t n = read(in, buf.data(), std::min(buf.size(), bytes - done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (in >= 0) close(in);
    return now_seconds() - start;
}

// A section of the database figures: its rows, printed, true when all are within bounds.
struct DbSection {
    const char *name;
    bool (*rows)(const DbBenchContext &ctx);
};

// The floor rows, printed first so the ratios below them can be read against them.
bool floor_rows(const DbBenchContext &ctx) {
    BigBoard board;
    if (!write_big_board(ctx.scratch + "floor/", 65535, 1, board)) return false;
    double copy = copy_and_flush_seconds(board);
    double read = plain_read_seconds(board, board.records);
    std::printf("%-58s %10.1f ms\n", "floor: copy and flush 64 MiB user file", copy * 1000);
    std::printf("%-58s %10.1f ms\n", "floor: plain read of 65,535 records", read * 1000);
    // The floors have no bound; this section fails only when the board cannot be written or a copy
    // fails.
    return copy >= 0;
}

} // namespace

// Declared between the two unnamed namespaces, because inside one the name would have internal
// linkage and not reach its definition in the other source file.
bool sort_bench_rows(const DbBenchContext &ctx); // sort_bench.cpp

namespace {

// Sections run in this order. The names are also what `only` is matched against, so a new one
// should not begin like another.
const DbSection db_bench_sections[] = {
    {"floors", floor_rows},
    {"sort", sort_bench_rows},
    {"find, verify, report", find_bench_rows},
    {"global change", global_bench_rows},
    {"zap and expiration reset", zap_bench_rows},
};

} // namespace

QuietStdout::QuietStdout() {
    // Table text still buffered must leave before descriptor 1 is redirected, or it would end up
    // in /dev/null.
    std::fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

QuietStdout::~QuietStdout() {
    // What the utility left in the buffer is flushed while descriptor 1 is still /dev/null; after
    // the dup2 it would land in the table.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

double bench_now() {
    return now_seconds();
}

bool copy_file_flushed(const std::string &src, const std::string &dst) {
    int in = open(src.c_str(), O_RDONLY);
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(IO_CHUNK);
    while (ok) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n <= 0) {
            // Zero is the end of the file and means success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        // A short write counts as a failure and ends the loop.
        ok = write(out, buf.data(), static_cast<size_t>(n)) == n;
    }
    ok = ok && fdatasync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

bool write_big_board(const std::string &folder, uint32_t records, uint32_t seed, BigBoard &out) {
    std::error_code ec;
    // Everything already in folder is deleted, so pass only a scratch path, and never an empty
    // one. Errors are ignored here, as mkdemo's exit code decides. On failure `out` keeps its old
    // values.
    std::filesystem::remove_all(folder, ec);
    std::string mkdemo = build_folder() + "mkdemo";
    int rc = process_run(mkdemo, {mkdemo, folder, std::to_string(records), std::to_string(seed)},
                         {}, true);
    if (rc != 0) {
        std::fprintf(stderr, "bench: mkdemo could not write a board into %s\n", folder.c_str());
        return false;
    }
    out.folder = folder.back() == '/' ? folder : folder + "/";
    out.user_dat = out.folder + "USER.DAT";
    out.records = records;
    return true;
}

double copy_and_flush_seconds(const BigBoard &board) {
    return median_of_three([&] { return copy_once(board.user_dat, board.folder + "COPY.TMP"); });
}

double plain_read_seconds(const BigBoard &board, uint32_t records) {
    // Widened before multiplying: in 32 bits the product would wrap from 4,194,304 records on.
    size_t bytes = size_t{records} * 1024;
    // The buffer is made and one read done untimed, so that the timed reads find the file's
    // pages and the buffer's memory warm and time the transfer alone.
    std::vector<char> buf(IO_CHUNK);
    read_once(board.user_dat, bytes, buf);
    return median_of_three([&] { return read_once(board.user_dat, bytes, buf); });
}

ChildRun run_daro_batch(const BigBoard &board, const std::vector<std::string> &args) {
    ChildRun run;
    std::string daro = build_folder() + "daro";
    std::string log = board.folder + "BENCH.OUT";
    // Started before the fork, so the figure includes creating the process and loading daro.
    double start = now_seconds();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit, not exit: the child holds a copy of the parent's stdio buffers, and exit would
        // print the pending table text a second time.
        if (in < 0 || out < 0 || chdir(board.folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Set in the child only; the environment of bench stays as it was.
        setenv("DARO_DRIVE_C", board.folder.c_str(), 1);
        setenv("OPUS", "C:\\OPUS.PRM", 1);
        setenv("TZ", "EST5EDT", 1);
        setenv("DARO_PAUSE_SCALE", "0", 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(daro.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(daro.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, whereas getrusage for children would give the
    // largest peak of all those waited for so far.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = now_seconds() - start;
    run.peak_kib = usage.ru_maxrss;
    // A child ended by a signal gives 128 plus its number, so signal 9 becomes 137. If the fork or
    // the wait fails, exit_code stays -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE *f = std::fopen(log.c_str(), "rb");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            run.output.append(buf, n);
        std::fclose(f);
    }
    unlink(log.c_str());
    return run;
}

std::unique_ptr<Program> open_board_program(const BigBoard &board) {
    auto prog = std::make_unique<Program>();
    set_field_text(prog->frame.program_dir, sizeof prog->frame.program_dir, board.folder);
    set_field_text(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
    // Unlike in run_daro_batch this changes the environment of bench itself, and it stays set
    // until the next board replaces it.
    setenv("DARO_DRIVE_C", board.folder.c_str(), 1);
    ScreenState &s = prog->screen;
    s.renderer.sink = [](const char *, size_t) {};
    s.renderer.flush_interval_ms = -1;
    text_screen_resize(s.text, 80, 25);
    renderer_resize(s.renderer, 80, 25);
    prog->keys.scripted = true;
    // Must come before the path settings below, which replace what the configuration loaded.
    if (load_config(*prog) != 0) return nullptr;
    // Plain paths, so the program needs no drive variable after this.
    ConfigRecord &c = prog->config;
    set_field_text(c.user_path, sizeof c.user_path, board.folder);
    set_field_text(c.opus_path, sizeof c.opus_path, board.folder);
    set_field_text(c.index_path, sizeof c.index_path, board.folder);
    set_field_text(c.status_path, sizeof c.status_path, board.folder + "STATUS/");
    if (open_with_retry(*prog, board.user_dat.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                        DOS_PERM_READ | DOS_PERM_WRITE, 1, 0, true) < 0)
        return nullptr;
    prog->store.index_needed = false;
    prog->store.current_record = 1;
    read_record(*prog, prog->store.db_handle, 1);
    // Sized from record_count, so it follows the opening of the database: 65,535 records give
    // 65,537 zeroed entries, indexes 0 to 65,536.
    prog->editor.tag_table.assign(prog->store.record_count + 2u, 0);
    // The editor has shown its screen before a utility starts: the renderer is in step.
    screen_flush(*prog);
    return prog;
}

bool bench_row(const char *name, double value, double bound, const char *unit) {
    // A value equal to the bound passes, and so would a negative one, so callers must catch a
    // failed timing first.
    bool pass = value <= bound;
    std::printf("%-58s %10.3f %-4s (bound %g: %s)\n", name, value, unit, bound,
                pass ? "PASS" : "OVER");
    return pass;
}

int db_bench(const std::string &only) {
    char templ[] = "/tmp/daro-dbbench-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why templ is a writable array.
    if (!mkdtemp(templ)) return 1;
    DbBenchContext ctx{std::string(templ) + "/"};
    std::printf("Database figures (boards in %s)\n", ctx.scratch.c_str());
    int status = 0;
    for (const DbSection &section : db_bench_sections) {
        // True only for a match at the start: "global" selects "global change", while "change"
        // selects nothing and leaves just the floors. An empty `only` matches every name.
        bool named = std::string(section.name).rfind(only, 0) == 0;
        if (section.rows != floor_rows && !named) continue;
        if (!section.rows(ctx)) {
            std::printf("%s: a figure is over its bound or could not be measured\n", section.name);
            // A failed section does not stop the later ones; it only makes the final status 1.
            status = 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(ctx.scratch, ec);
    return status;
}
