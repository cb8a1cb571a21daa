// bench: figures of the record editor on a demo board, measured through the renderer's output
// sink, for each output method: the bytes of '+' from one record to the next against the floor
// of the same change (render_floor.h), its bytes and processor time, a city edited through its
// hot letter and typed key by key, the help page, and a full redraw after a window-size change;
// then the start-up of daro in a pseudo-terminal to its first record screen (startup_bench.h),
// the processor time of an idle key wait, and the console figures (console_bench.cpp).
//
//   bench [--editor] [--console] [--db] [--db-section NAME] [--editor-board FOLDER]
//         [--editor-method direct|bios|dos|all] [--editor-idle-ms N] [--idle-seconds N]
//
// --editor, --console or --db runs only the sections named; all run by default (the database
// figures are in db_bench.cpp). --db-section runs the database floors and the one database
// section whose name begins with NAME (sort, find, global, zap). Without --editor-board a demo
// board is written by the mkdemo beside this program; either way each method works on a copy of it
// in a temporary folder, removed afterwards. The exit code is 0 when every figure is within its
// bound.

#include "console_bench.h"
#include "db_bench.h"
#include "render_floor.h"
#include "startup_bench.h"

#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/editor_step.h"
#include "editor/help_screens.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "program.h"
#include "userdb/config_record.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bounds of the editor's figures (the report of the change that set them says why).
constexpr double FLOOR_RATIO_BOUND = 1.1;    // bytes sent per '+' over the floor of the change
constexpr double PLUS_BYTES_BOUND = 1000;    // average bytes per '+'
constexpr double PLUS_CPU_MS_BOUND = 1.0;    // average processor time per '+'
constexpr double EDIT_BYTES_BOUND = 1500;    // a city typed through its hot letter, redrawn
constexpr double EDIT_CPU_MS_BOUND = 5.0;    // the same, processor time
constexpr double HELP_BYTES_BOUND = 8192;    // the help page over the record screen
constexpr double HELP_CPU_MS_BOUND = 2.0;    // the help page shown and left again
constexpr size_t REDRAW_BYTES_BOUND = 16384; // a full redraw of the 80 x 25 screen
constexpr double IDLE_CPU_MS_BOUND = 1.0;    // a key wait left idle for idle_ms
constexpr double STARTUP_MS_BOUND = 100;     // start to the first record screen, median
constexpr int STARTUP_RUNS = 7;

constexpr uint16_t EDIT_RECORDS = 20;                // records whose city is edited
constexpr const char *EDIT_CITY = "shelbyville, il"; // typed as the new city
constexpr int64_t TYPING_GAP_MS = 100;               // between two typed keys: each one is echoed

// What the command line asks for.
struct BenchOptions {
    std::string board; // folder of the demo board; "" writes one
    std::vector<std::string> methods = {"direct", "bios", "dos"};
    int idle_ms = 1000;  // length of the idle key wait measured; 0 skips it
    bool editor = false; // sections named on the command line; none: all of them
    bool console = false;
    bool db = false;
    std::string db_section;        // "": every database section
    int console_idle_seconds = 10; // the console's idle key wait on a pty; 0 skips it
};

// Processor time of this process in milliseconds.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The option_flags that select an output method.
uint16_t method_flags(const std::string &method) {
    if (method == "bios") return OPT_VIDEO_FORCED | OPT_VIDEO_BIOS;
    if (method == "dos") return OPT_VIDEO_FORCED | OPT_VIDEO_DOS;
    return 0;
}

// A program over the board's user database with an 80 x 25 terminal whose bytes are counted.
std::unique_ptr<Program> open_board(const std::string &board, const std::string &method) {
    auto prog = std::make_unique<Program>();
    ConfigRecord &c = prog->config;
    set_field_text(c.user_path, sizeof c.user_path, board);
    set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
    set_field_text(c.opus_path, sizeof c.opus_path, board);
    set_field_text(c.status_path, sizeof c.status_path, board + "STATUS/");
    c.option_flags = method_flags(method);
    if (method == "dos") prog->frame.run_flags |= RUN_ANSI_PRESENT;
    c.hide_password_priv = c.password_hide_level = 0x40;
    std::string db = board + "USER.DAT";
    if (open_with_retry(*prog, db.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                        DOS_PERM_READ | DOS_PERM_WRITE, 1, 0, true) < 0)
        return nullptr;
    prog->store.index_needed = false;
    prog->editor.tag_table.assign(prog->store.record_count + 2u, 0);
    ScreenState &s = prog->screen;
    s.renderer.sink = [](const char *, size_t) {};
    s.renderer.flush_interval_ms = -1;
    text_screen_resize(s.text, 80, 25);
    renderer_resize(s.renderer, 80, 25);
    prog->keys.scripted = true;
    return prog;
}

// One pass of the frame loop around the editor: write back, read, draw, and send.
void frame_pass(Program &prog) {
    StoreState &store = prog.store;
    if (store.record_dirty && user_online_check(prog) == 1)
        write_record(prog, store.db_handle, store.current_record);
    char pattern[128];
    std::snprintf(
        pattern, sizeof pattern, "%s%u.?BS",
        std::string(field_text(prog.config.opus_path, sizeof prog.config.opus_path)).c_str(),
        static_cast<unsigned>(store.current_record));
    prog.frame.has_user_files = !dos_find_files(pattern).empty();
    read_record(prog, store.db_handle, store.current_record);
    show_editor_record_screen(prog);
    screen_flush(prog);
}

// Figures of one output method.
struct MethodFigures {
    unsigned steps = 0;    // '+' keys measured
    double plus_bytes = 0; // average bytes per '+'
    uint64_t plus_bytes_max = 0;
    double plus_floor = 0;   // average floor of the same changes
    double plus_cpu_ms = 0;  // average processor time per '+'
    double edit_bytes = 0;   // average bytes of a city edit, from its hot letter to the redraw
    double edit_cpu_ms = 0;  // average processor time of it
    double help_bytes = 0;   // bytes of the help page drawn over the record screen
    double help_back = 0;    // bytes of the record screen drawn again after it
    double help_cpu_ms = 0;  // processor time of '?', the page, Esc and the record screen
    size_t first_screen = 0; // bytes of the first screen on an unknown terminal
    size_t redraw_max = 0;   // most bytes of a full redraw after a resize, over all records
    size_t redraw_wide = 0;  // bytes of a full redraw on a 132 x 43 terminal
};

// Queues keys as typed one after the other, each once the program has waited gap_ms.
void type_slowly(Program &prog, const std::string &keys, int64_t gap_ms) {
    for (char c : keys)
        prog.keys.script.push_back(ScriptedInput{gap_ms, std::string(1, c)});
}

// Runs '+' over the whole board, each change against its floor.
bool measure_plus(Program &prog, MethodFigures &f) {
    TerminalRenderer &r = prog.screen.renderer;
    StoreState &store = prog.store;
    store.current_record = 1;
    uint64_t before_first = r.bytes_sent;
    frame_pass(prog);
    f.first_screen = r.bytes_sent - before_first;
    SgrFloor sgr = make_sgr_floor(r.mono, prog.screen.text.blink);

    uint64_t bytes = 0, floor = 0;
    double cpu = 0;
    while (store.current_record < store.record_count) {
        TextScreen shown = prog.screen.text;
        uint64_t before_bytes = r.bytes_sent;
        double before_cpu = cpu_ms();
        push_typeahead(prog, "+");
        editor_step(prog);
        if (prog.editor.editor_action != ACTION_REREAD) return false;
        frame_pass(prog);
        cpu += cpu_ms() - before_cpu;
        uint64_t sent = r.bytes_sent - before_bytes;
        bytes += sent;
        floor += render_floor_bytes(shown, prog.screen.text, sgr);
        f.plus_bytes_max = std::max(f.plus_bytes_max, sent);
        f.steps++;
    }
    if (f.steps == 0 || floor == 0) return false;
    f.plus_bytes = static_cast<double>(bytes) / f.steps;
    f.plus_floor = static_cast<double>(floor) / f.steps;
    f.plus_cpu_ms = cpu / f.steps;
    return true;
}

// Edits the city of the first records through its hot letter, typed key by key (each echoed
// before the next arrives), up to the record screen drawn again with the new city.
bool measure_edit(Program &prog, MethodFigures &f) {
    TerminalRenderer &r = prog.screen.renderer;
    uint64_t bytes = 0;
    double cpu = 0;
    uint16_t records = std::min<uint16_t>(EDIT_RECORDS, prog.store.record_count);
    for (uint16_t n = 1; n <= records; n++) {
        prog.store.current_record = n;
        frame_pass(prog);
        uint64_t before_bytes = r.bytes_sent;
        double before_cpu = cpu_ms();
        type_slowly(prog, std::string("C") + EDIT_CITY + "\r", TYPING_GAP_MS);
        editor_step(prog);
        frame_pass(prog);
        cpu += cpu_ms() - before_cpu;
        bytes += r.bytes_sent - before_bytes;
        const char *city = prog.store.record_buffer.city;
        if (!prog.keys.script.empty() ||
            std::string(city, strnlen(city, sizeof prog.store.record_buffer.city)) !=
                "Shelbyville, Il")
            return false;
    }
    f.edit_bytes = static_cast<double>(bytes) / records;
    f.edit_cpu_ms = cpu / records;
    return true;
}

// Shows the help page with '?' over record 1 and leaves it with Esc; the page's bytes are
// those of the flush before the wait for Esc.
bool measure_help(Program &prog, MethodFigures &f) {
    TerminalRenderer &r = prog.screen.renderer;
    prog.store.current_record = 1;
    frame_pass(prog);
    std::vector<size_t> flushes;
    auto sink = r.sink;
    r.sink = [&flushes](const char *, size_t size) { flushes.push_back(size); };
    double before_cpu = cpu_ms();
    type_slowly(prog, "?\x1b", TYPING_GAP_MS);
    editor_step(prog);
    frame_pass(prog);
    f.help_cpu_ms = cpu_ms() - before_cpu;
    r.sink = sink;
    if (flushes.size() != 2 || !prog.keys.script.empty()) return false;
    f.help_bytes = static_cast<double>(flushes[0]);
    f.help_back = static_cast<double>(flushes[1]);
    return true;
}

// A full redraw of every record after a resize, and one on a larger terminal.
void measure_redraw(Program &prog, MethodFigures &f) {
    TerminalRenderer &r = prog.screen.renderer;
    StoreState &store = prog.store;
    for (uint16_t n = 1; n <= store.record_count; n++) {
        store.current_record = n;
        frame_pass(prog);
        renderer_resize(r, 80, 25); // as after SIGWINCH: the terminal's content is unknown
        uint64_t before = r.bytes_sent;
        screen_flush(prog);
        f.redraw_max = std::max<size_t>(f.redraw_max, r.bytes_sent - before);
    }
    text_screen_resize(prog.screen.text, 132, 43);
    renderer_resize(r, 132, 43);
    frame_pass(prog);
    uint64_t before = r.bytes_sent;
    renderer_resize(r, 132, 43);
    screen_flush(prog);
    f.redraw_wide = r.bytes_sent - before;
}

// Every figure of one output method.
bool measure_method(const std::string &board, const std::string &method, MethodFigures &f) {
    std::unique_ptr<Program> prog = open_board(board, method);
    if (!prog || !measure_plus(*prog, f) || !measure_edit(*prog, f) || !measure_help(*prog, f))
        return false;
    measure_redraw(*prog, f);
    return true;
}

// Prints the rows of one output method; false when one is over its bound.
bool report_method(const std::string &method, const MethodFigures &f) {
    auto name = [&method](const char *what) { return method + ": " + what; };
    bool ok = bench_row(name("'+' bytes sent / floor of the change").c_str(),
                        f.plus_bytes / f.plus_floor, FLOOR_RATIO_BOUND, "x");
    std::printf("%-58s %10.1f / %.1f bytes on average over %u records (most %llu)\n", "",
                f.plus_bytes, f.plus_floor, f.steps,
                static_cast<unsigned long long>(f.plus_bytes_max));
    ok = bench_row(name("'+' bytes").c_str(), f.plus_bytes, PLUS_BYTES_BOUND, "B") && ok;
    ok =
        bench_row(name("'+' processor time").c_str(), f.plus_cpu_ms, PLUS_CPU_MS_BOUND, "ms") && ok;
    ok = bench_row(name("field edit (C, city typed, Enter) bytes").c_str(), f.edit_bytes,
                   EDIT_BYTES_BOUND, "B") &&
         ok;
    ok = bench_row(name("field edit processor time").c_str(), f.edit_cpu_ms, EDIT_CPU_MS_BOUND,
                   "ms") &&
         ok;
    ok = bench_row(name("help screen ('?') bytes").c_str(), f.help_bytes, HELP_BYTES_BOUND, "B") &&
         ok;
    ok = bench_row(name("help screen shown and left processor time").c_str(), f.help_cpu_ms,
                   HELP_CPU_MS_BOUND, "ms") &&
         ok;
    ok = bench_row(name("full redraw bytes (most over all records)").c_str(),
                   static_cast<double>(f.redraw_max), REDRAW_BYTES_BOUND, "B") &&
         ok;
    std::printf("%-58s first screen %zu B, record screen after help %.0f B, 132 x 43 redraw %zu "
                "B\n",
                "", f.first_screen, f.help_back, f.redraw_wide);
    return ok;
}

// Processor time spent by a key wait that waits idle_ms for its key (a real pipe, no script).
bool measure_idle(const std::string &board, int idle_ms, double &cpu) {
    std::unique_ptr<Program> prog = open_board(board, "direct");
    if (!prog) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    prog->keys.scripted = false;
    prog->keys.input_fd = fds[0];
    prog->store.current_record = 1;
    frame_pass(*prog);
    std::thread typist([fd = fds[1], idle_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
        ssize_t n = write(fd, "+", 1);
        (void)n;
    });
    double before = cpu_ms();
    int key = get_key(*prog);
    cpu = cpu_ms() - before;
    typist.join();
    close(fds[0]);
    close(fds[1]);
    return key == '+';
}

// Writes a demo board with the mkdemo beside this program; "" when it cannot.
std::string write_board(const std::string &folder) {
    std::string self = process_executable_path();
    std::string mkdemo = std::filesystem::path(self).parent_path() / "mkdemo";
    int rc = process_run(mkdemo, {mkdemo, folder}, {});
    return rc == 0 ? folder : "";
}

// A copy of the board for the figures of one method: the edits never reach the original, and
// every method starts from the same records. "" when it cannot be made.
std::string copy_board(const std::string &board, const std::string &folder) {
    std::error_code ec;
    std::filesystem::copy(board, folder, std::filesystem::copy_options::recursive, ec);
    return ec ? "" : folder;
}

// True for a count of seconds: digits only, at most a day.
bool is_count(const char *text) {
    size_t n = std::strlen(text);
    return n > 0 && n <= 5 && std::strspn(text, "0123456789") == n && std::atoi(text) <= 86400;
}

// Reads the command line; false after printing the usage.
bool parse_options(int argc, char **argv, BenchOptions &o) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--editor-board" && has_value) {
            o.board = argv[++i];
            if (o.board.back() != '/') o.board += '/';
        } else if (arg == "--editor-method" && has_value) {
            std::string m = argv[++i];
            if (m == "all") continue;
            if (m != "direct" && m != "bios" && m != "dos") return false;
            o.methods = {m};
        } else if (arg == "--editor-idle-ms" && has_value) {
            o.idle_ms = std::atoi(argv[++i]);
        } else if (arg == "--editor") {
            o.editor = true;
        } else if (arg == "--db") {
            o.db = true;
        } else if (arg == "--db-section" && has_value) {
            o.db = true;
            o.db_section = argv[++i];
        } else if (arg == "--console") {
            o.console = true;
        } else if (arg == "--idle-seconds" && has_value && is_count(argv[i + 1])) {
            o.console_idle_seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench [--editor] [--console] [--db] [--db-section NAME] "
                                 "[--editor-board FOLDER] "
                                 "[--editor-method direct|bios|dos|all] [--editor-idle-ms N] "
                                 "[--idle-seconds N]\n");
            return false;
        }
    }
    if (!o.editor && !o.console && !o.db) o.editor = o.console = o.db = true;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    BenchOptions o;
    if (!parse_options(argc, argv, o)) return 2;
    setenv("DARO_PAUSE_SCALE", "0", 1);
    std::string temp;
    int status = 0;
    if (o.editor) {
        char templ[] = "/tmp/daro-bench-XXXXXX";
        if (!mkdtemp(templ)) return 1;
        temp = std::string(templ) + "/";
    }
    if (o.editor && o.board.empty()) {
        o.board = write_board(temp + "board/");
        if (o.board.empty()) {
            std::fprintf(stderr, "bench: cannot write a demo board with mkdemo\n");
            return 1;
        }
    }
    if (o.editor) std::printf("Editor figures on %s\n", o.board.c_str());
    if (!o.editor) o.methods.clear();
    for (const std::string &method : o.methods) {
        MethodFigures f;
        std::string copy = copy_board(o.board, temp + method + "/");
        if (copy.empty() || !measure_method(copy, method, f)) {
            std::fprintf(stderr, "bench: cannot measure the %s method\n", method.c_str());
            status = 1;
            continue;
        }
        if (!report_method(method, f)) status = 1;
    }
    if (o.editor) {
        std::string copy = copy_board(o.board, temp + "startup/");
        double seconds = copy.empty() ? -1 : startup_seconds(copy, STARTUP_RUNS);
        std::string what =
            "start-up to the first record screen (median of " + std::to_string(STARTUP_RUNS) + ")";
        if (seconds < 0) std::fprintf(stderr, "bench: daro did not show its record screen\n");
        if (seconds < 0 || !bench_row(what.c_str(), seconds * 1000, STARTUP_MS_BOUND, "ms"))
            status = 1;
    }
    if (o.editor && o.idle_ms > 0) {
        double cpu = 0;
        std::string what = "idle key wait of " + std::to_string(o.idle_ms) + " ms processor time";
        if (!measure_idle(o.board, o.idle_ms, cpu) ||
            !bench_row(what.c_str(), cpu, IDLE_CPU_MS_BOUND, "ms"))
            status = 1;
    }
    if (!temp.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
    if (o.console && console_bench(o.console_idle_seconds) != 0) status = 1;
    if (o.db && db_bench(o.db_section) != 0) status = 1;
    return status;
}
