// bench: figures of the record editor on a demo board, measured through the renderer's output
// sink: the bytes sent to the terminal and the processor time of '+' from one record to the
// next, the bytes of a full redraw after a window-size change, and the processor time of an
// idle key wait; then the console figures (console_bench.cpp).
//
//   bench [--editor] [--console] [--db] [--editor-board FOLDER] [--editor-method
//   direct|bios|dos|all]
//         [--editor-idle-ms N] [--idle-seconds N]
//
// --editor, --console or --db runs only the sections named; all run by default (the database
// figures are in db_bench.cpp). Without
// --editor-board a demo board is written by the mkdemo beside this program into a temporary
// folder and removed afterwards. The exit code is 0 when every figure is within its bound.

#include "console_bench.h"
#include "db_bench.h"

#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/editor_step.h"
#include "editor/help_screens.h"
#include "userdb/config_record.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "program.h"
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

constexpr double PLUS_BYTES_BOUND = 2000;    // average bytes per '+'
constexpr double PLUS_CPU_MS_BOUND = 1.0;    // average processor time per '+'
constexpr size_t REDRAW_BYTES_BOUND = 16384; // a full redraw of the 80 x 25 screen

// What the command line asks for.
struct BenchOptions {
    std::string board; // folder of the demo board; "" writes one
    std::vector<std::string> methods = {"direct", "bios", "dos"};
    int idle_ms = 1000;  // length of the idle key wait measured; 0 skips it
    bool editor = false; // sections named on the command line; none: all of them
    bool console = false;
    bool db = false;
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
    double plus_cpu_ms = 0;  // average processor time per '+'
    size_t first_screen = 0; // bytes of the first screen on an unknown terminal
    size_t redraw_max = 0;   // most bytes of a full redraw after a resize, over all records
    size_t redraw_wide = 0;  // bytes of a full redraw on a 132 x 43 terminal
};

// Runs '+' over the whole board, then a full redraw of every record after a resize.
bool measure_method(const std::string &board, const std::string &method, MethodFigures &f) {
    std::unique_ptr<Program> prog = open_board(board, method);
    if (!prog) return false;
    TerminalRenderer &r = prog->screen.renderer;
    StoreState &store = prog->store;
    store.current_record = 1;
    frame_pass(*prog);
    f.first_screen = r.bytes_sent;

    uint64_t bytes = 0;
    double cpu = 0;
    while (store.current_record < store.record_count) {
        uint64_t before_bytes = r.bytes_sent;
        double before_cpu = cpu_ms();
        push_typeahead(*prog, "+");
        editor_step(*prog);
        if (prog->editor.editor_action != ACTION_REREAD) return false;
        frame_pass(*prog);
        cpu += cpu_ms() - before_cpu;
        uint64_t sent = r.bytes_sent - before_bytes;
        bytes += sent;
        f.plus_bytes_max = std::max(f.plus_bytes_max, sent);
        f.steps++;
    }
    if (f.steps > 0) {
        f.plus_bytes = static_cast<double>(bytes) / f.steps;
        f.plus_cpu_ms = cpu / f.steps;
    }

    for (uint16_t n = 1; n <= store.record_count; n++) {
        store.current_record = n;
        frame_pass(*prog);
        renderer_resize(r, 80, 25); // as after SIGWINCH: the terminal's content is unknown
        uint64_t before = r.bytes_sent;
        screen_flush(*prog);
        f.redraw_max = std::max<size_t>(f.redraw_max, r.bytes_sent - before);
    }
    text_screen_resize(prog->screen.text, 132, 43);
    renderer_resize(r, 132, 43);
    frame_pass(*prog);
    uint64_t before = r.bytes_sent;
    renderer_resize(r, 132, 43);
    screen_flush(*prog);
    f.redraw_wide = r.bytes_sent - before;
    return true;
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
        } else if (arg == "--console") {
            o.console = true;
        } else if (arg == "--idle-seconds" && has_value && is_count(argv[i + 1])) {
            o.console_idle_seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench [--editor] [--console] [--db] [--editor-board FOLDER] "
                         "[--editor-method direct|bios|dos|all] [--editor-idle-ms N] "
                         "[--idle-seconds N]\n");
            return false;
        }
    }
    if (!o.editor && !o.console && !o.db) o.editor = o.console = o.db = true;
    return true;
}

// "PASS" or "OVER" for a figure and its bound.
const char *verdict(double value, double bound) {
    return value <= bound ? "PASS" : "OVER";
}

} // namespace

int main(int argc, char **argv) {
    BenchOptions o;
    if (!parse_options(argc, argv, o)) return 2;
    setenv("DARO_PAUSE_SCALE", "0", 1);
    std::string temp;
    int status = 0;
    if (o.editor && o.board.empty()) {
        char templ[] = "/tmp/daro-bench-XXXXXX";
        if (!mkdtemp(templ)) return 1;
        temp = std::string(templ) + "/";
        o.board = write_board(temp);
        if (o.board.empty()) {
            std::fprintf(stderr, "bench: cannot write a demo board with mkdemo\n");
            return 1;
        }
    }
    if (o.editor) std::printf("Editor figures on %s\n", o.board.c_str());
    if (!o.editor) o.methods.clear();
    for (const std::string &method : o.methods) {
        MethodFigures f;
        if (!measure_method(o.board, method, f)) {
            std::fprintf(stderr, "bench: cannot measure the %s method\n", method.c_str());
            status = 1;
            continue;
        }
        std::printf("%-6s '+' over %u records: %.0f bytes on average (most %llu, bound %.0f: "
                    "%s), %.3f ms processor time on average (bound %.1f: %s)\n",
                    method.c_str(), f.steps, f.plus_bytes,
                    static_cast<unsigned long long>(f.plus_bytes_max), PLUS_BYTES_BOUND,
                    verdict(f.plus_bytes, PLUS_BYTES_BOUND), f.plus_cpu_ms, PLUS_CPU_MS_BOUND,
                    verdict(f.plus_cpu_ms, PLUS_CPU_MS_BOUND));
        std::printf("%-6s full redraw after a resize: %zu bytes at most over all records "
                    "(bound %zu: %s); first screen %zu bytes; 132 x 43 terminal %zu bytes\n",
                    method.c_str(), f.redraw_max, REDRAW_BYTES_BOUND,
                    verdict(static_cast<double>(f.redraw_max), REDRAW_BYTES_BOUND), f.first_screen,
                    f.redraw_wide);
        if (f.plus_bytes > PLUS_BYTES_BOUND || f.plus_cpu_ms > PLUS_CPU_MS_BOUND ||
            f.redraw_max > REDRAW_BYTES_BOUND)
            status = 1;
    }
    if (o.editor && o.idle_ms > 0) {
        double cpu = 0;
        if (measure_idle(o.board, o.idle_ms, cpu))
            std::printf("idle key wait of %d ms: %.3f ms processor time\n", o.idle_ms, cpu);
        else
            status = 1;
    }
    if (!temp.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
    if (o.console && console_bench(o.console_idle_seconds) != 0) status = 1;
    if (o.db && db_bench() != 0) status = 1;
    return status;
}
