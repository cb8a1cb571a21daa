// bench, console figures. The screen figures are counted in the renderer's output sink while
// the record screen is drawn by each output method. The key figures come from a key reader in
// a forked child: its get_key reads the slave side of a real pseudo-terminal, this process
// writes keys into the master side, and the child reports each key with the CLOCK_MONOTONIC
// time get_key returned it and the processor time the call took. The child is a process of its
// own so that the processor time of the idle wait is the reader's alone.

#include "console_bench.h"
#include "db_bench.h"

#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/help_screens.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "program.h"
#include "userdb/config_record.h"
#include "userdb/record_screen.h"
#include "userdb/user_record.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double IDLE_CPU_MS_BOUND = 1.0;      // processor time of a whole idle key wait
constexpr uint64_t UNCHANGED_BYTES_BOUND = 16; // an unchanged image presented again
constexpr uint64_t FIELD_BYTES_BOUND = 200;    // one field of the record screen changed
constexpr double KEY_MS_BOUND = 5.0;           // from a key's arrival to get_key returning it
constexpr double ESC_MS_BOUND = 50.0;          // the same for a lone Esc, timeout included

constexpr int KEY_SAMPLES = 200;                    // letters, and arrow keys, timed
constexpr int ESC_SAMPLES = 20;                     // lone Escs timed (each takes its timeout)
constexpr int64_t KEY_GAP_NS = 2000000;             // between keys: the reader is back in its wait
constexpr int REPORT_TIMEOUT_MS = 2000;             // longest wait for the reader's answer to a key
constexpr uint16_t READER_INACTIVITY_SECONDS = 300; // the wait carries a deadline, as on a board
constexpr int READER_QUIT_KEY = 0x04;               // Ctrl+D ends the key reader
constexpr int32_t REPORT_READY = -2; // the reader's first report: it is about to wait

// What the key reader reports for each key, through a pipe.
struct KeyReport {
    int32_t key;         // the key (KEY_EXTENDED | scan code for a 0 and its scan code)
    int64_t returned_ns; // CLOCK_MONOTONIC when get_key handed it out
    int64_t cpu_ns;      // processor time of the reader inside get_key
};

// The key reader as this process sees it.
struct KeyReader {
    pid_t pid = -1;
    int master = -1;  // the pty's master side: keys are written here
    int reports = -1; // read side of the reader's report pipe
};

// Bytes counted in the renderer's sink.
struct SinkCount {
    uint64_t bytes = 0;
};

// An output method of the screen figures.
struct ScreenMethod {
    const char *name;
    uint16_t option_flags;
    bool ansi_present; // the DOS method's console driver answered the ANSI probe
};

const ScreenMethod SCREEN_METHODS[] = {
    {"direct", 0, false},
    {"bios", OPT_VIDEO_FORCED | OPT_VIDEO_BIOS, false},
    {"dos", OPT_VIDEO_FORCED | OPT_VIDEO_DOS, true},
    {"dos (no ANSI driver)", OPT_VIDEO_FORCED | OPT_VIDEO_DOS, false},
};

constexpr int64_t DAY = 86400;

// One edit of one field of the sample record, as the editor stores it.
struct FieldChange {
    const char *field;
    void (*change)(UserRecord &r);
};

const FieldChange FIELD_CHANGES[] = {
    {"name", [](UserRecord &r) { set_field_text(r.name, "Margaret Ellen Whitcombe"); }},
    {"city", [](UserRecord &r) { set_field_text(r.city, "Sacramento, CA"); }},
    {"address", [](UserRecord &r) { set_field_text(r.address, "88 Harbor View Terrace"); }},
    {"phone", [](UserRecord &r) { set_field_text(r.phone, "1-916-555-0192"); }},
    {"alias", [](UserRecord &r) { set_field_text(r.alias, "Sysop Wannabe"); }},
    {"privilege", [](UserRecord &r) { r.privilege = PRIV_SYSOP; }},
    {"keys", [](UserRecord &r) { r.keys = 0x000F00FFu; }},
    {"last call", [](UserRecord &r) { r.last_call += static_cast<int32_t>(2 * DAY + 3600); }},
    {"upload total", [](UserRecord &r) { r.upload_total = 123456; }},
    {"comment",
     [](UserRecord &r) {
         set_field_text(r.comment, "Moved across the country; keeps the same access until June");
     }},
};

// A key written into the terminal and the key get_key hands out for it.
struct TypedKey {
    std::string bytes;
    int key;
};

// Nanoseconds of the monotonic clock, the same for every process of the machine.
int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Processor time of this process in nanoseconds.
int64_t process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Sleeps ns nanoseconds of the monotonic clock, signals or not.
void sleep_ns(int64_t ns) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    int64_t end = int64_t{until.tv_sec} * 1000000000 + until.tv_nsec + ns;
    until.tv_sec = static_cast<time_t>(end / 1000000000);
    until.tv_nsec = static_cast<long>(end % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A caller with every field of the record screen filled, last seen a few days ago.
UserRecord sample_record() {
    UserRecord r = {};
    std::memcpy(r.signature, "OPUS", 4);
    set_field_text(r.name, "Theodore Q. Vandersloot");
    set_field_text(r.city, "Fort Lauderdale, FL");
    set_field_text(r.address, "2217 Coral Ridge Drive");
    set_field_text(r.phone, "(954) 555-0147");
    set_field_text(r.alias, "Midnight Rider");
    set_field_text(r.password, "LIGHTHOUSE42");
    set_field_text(r.answer, "Heard about the board at the user group meeting");
    set_field_text(r.comment, "Runs the local echo; asked for more download time in spring");
    set_field_text(r.section_desc, "Programmers");
    set_oec_file(r, "THEODORE");
    int64_t now = std::time(nullptr);
    r.first_call = static_cast<int32_t>(now - 900 * DAY);
    r.last_call = static_cast<int32_t>(now - 3 * DAY - 5000);
    r.user_id = static_cast<uint32_t>(r.first_call);
    r.calls = 412;
    r.privilege = PRIV_NORMAL;
    r.help_level = HELP_REGULAR;
    r.language = 1;
    r.tabs = 1;
    r.message_area = 12;
    r.file_area = 7;
    r.menu = MENU_MAIN;
    r.flags = FLAG_ANSWERED_QUESTIONS | FLAG_ANSI | FLAG_MORE_PROMPT | FLAG_CLEAR_SCREEN;
    r.flags2 = FLAG2_SHOW_TIME | FLAG2_HOT_KEYS;
    r.keys = 0x0000002Du;
    r.sections = 0x00000007u;
    r.screen_width = 78;
    r.screen_height = 22;
    r.time_today = 34;
    r.upload_total = 2210;
    r.download_total = 48213;
    r.download_today = 310;
    r.credit = 25;
    r.debit = 4;
    r.msgs_read = 5120;
    r.msgs_entered = 188;
    r.spann[0] = 1;
    r.spann[2] = 3;
    r.birth_month = 6;
    r.birth_day = 14;
    r.birth_year = 1971;
    r.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
    r.expire_date = static_cast<int32_t>(now + 120 * DAY);
    return r;
}

// A program on an 80 x 25 screen, by an output method, whose output the sink counts; its
// record buffer holds the sample record, number 1 of 300.
std::unique_ptr<Program> screen_program(uint16_t option_flags, bool ansi_present,
                                        SinkCount *count) {
    auto prog = std::make_unique<Program>();
    prog->config.option_flags = option_flags;
    if (ansi_present) prog->frame.run_flags |= RUN_ANSI_PRESENT;
    ScreenState &s = prog->screen;
    s.renderer.sink = [count](const char *, size_t size) { count->bytes += size; };
    s.renderer.flush_interval_ms = -1; // only the flushes of the measurement send
    text_screen_resize(s.text, 80, 25);
    renderer_resize(s.renderer, 80, 25);
    prog->store.record_buffer = sample_record();
    prog->store.current_record = 1;
    prog->store.record_count = 300;
    return prog;
}

// Draws the record screen from the template as the editor does, sends it; returns the bytes.
uint64_t draw_record(Program &prog, const SinkCount &count) {
    uint64_t before = count.bytes;
    prog.screen.work_image = screen_template;
    fill_editor_record_screen(prog);
    present_work_image(prog);
    screen_flush(prog);
    return count.bytes - before;
}

// Figures of one output method.
struct ScreenFigures {
    uint64_t first = 0;     // the first screen on a terminal whose content is unknown
    uint64_t unchanged = 0; // most bytes when nothing changed
    uint64_t field = 0;     // most bytes after one field changed
    const char *field_worst = "";
};

// Presents the record screen unchanged, then with each field change in turn.
ScreenFigures measure_screen(const ScreenMethod &m) {
    ScreenFigures f;
    SinkCount count;
    std::unique_ptr<Program> prog = screen_program(m.option_flags, m.ansi_present, &count);
    f.first = draw_record(*prog, count);

    uint64_t before = count.bytes;
    present_work_image(*prog); // the same work image once more
    screen_flush(*prog);
    f.unchanged = count.bytes - before;
    f.unchanged = std::max(f.unchanged, draw_record(*prog, count)); // and drawn afresh

    for (const FieldChange &c : FIELD_CHANGES) {
        prog->store.record_buffer = sample_record();
        draw_record(*prog, count);
        c.change(prog->store.record_buffer);
        uint64_t sent = draw_record(*prog, count);
        if (sent >= f.field) {
            f.field = sent;
            f.field_worst = c.field;
        }
    }
    return f;
}

// Prints the screen figures of every method; false when one is over its bound.
bool report_screen() {
    bool ok = true;
    for (const ScreenMethod &m : SCREEN_METHODS) {
        ScreenFigures f = measure_screen(m);
        std::string name = m.name;
        ok = bench_row((name + ": unchanged image presented again bytes").c_str(),
                       static_cast<double>(f.unchanged), UNCHANGED_BYTES_BOUND, "B") &&
             ok;
        ok = bench_row((name + ": one field changed bytes (most of " +
                        std::to_string(std::size(FIELD_CHANGES)) + ")")
                           .c_str(),
                       static_cast<double>(f.field), FIELD_BYTES_BOUND, "B") &&
             ok;
        std::printf("%-58s most for the %s, first screen %llu B\n", "", f.field_worst,
                    static_cast<unsigned long long>(f.first));
    }
    return ok;
}

// The key reader's life in the child: waits for keys on the slave side with get_key and
// reports each one until READER_QUIT_KEY or the end of the input.
[[noreturn]] void run_key_reader(int slave, int report_fd) {
    int code = 0;
    try {
        SinkCount count;
        std::unique_ptr<Program> prog = screen_program(0, false, &count);
        prog->keys.input_fd = slave;
        prog->config.inactivity_seconds = READER_INACTIVITY_SECONDS;
        draw_record(*prog, count); // the wait's own flush has nothing left to send
        KeyReport ready = {REPORT_READY, monotonic_ns(), 0};
        if (write(report_fd, &ready, sizeof ready) != sizeof ready) _exit(1);
        for (;;) {
            int64_t cpu_before = process_cpu_ns();
            int key = get_key(*prog);
            if (key == 0) key = KEY_EXTENDED | get_key(*prog);
            KeyReport r = {key, monotonic_ns(), 0};
            r.cpu_ns = process_cpu_ns() - cpu_before;
            if (write(report_fd, &r, sizeof r) != sizeof r || key == READER_QUIT_KEY) break;
        }
    } catch (...) {
        code = 1; // the input ended (the run's end) or something failed
    }
    _exit(code);
}

// Waits up to timeout_ms for the reader's next report; false when none came.
bool next_report(KeyReader &kr, int timeout_ms, KeyReport &r) {
    pollfd p = {kr.reports, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    return read(kr.reports, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
}

// Starts the key reader on a new pty in raw mode (as the program sets its terminal) and waits
// until it is about to wait for its first key.
bool start_key_reader(KeyReader &kr) {
    int slave = -1;
    if (openpty(&kr.master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    int fds[2];
    if (pipe(fds) != 0) {
        close(slave);
        return false;
    }
    std::fflush(stdout);
    kr.pid = fork();
    if (kr.pid == 0) {
        close(kr.master);
        close(fds[0]);
        run_key_reader(slave, fds[1]);
    }
    close(slave);
    close(fds[1]);
    kr.reports = fds[0];
    KeyReport ready{};
    return kr.pid > 0 && next_report(kr, 5000, ready) && ready.key == REPORT_READY;
}

// Ends the key reader: its quit key, else (it does not answer) SIGKILL; then reaps it.
void stop_key_reader(KeyReader &kr) {
    if (kr.pid > 0) {
        char quit = READER_QUIT_KEY;
        KeyReport r{};
        bool answered = write(kr.master, &quit, 1) == 1 && next_report(kr, REPORT_TIMEOUT_MS, r);
        if (!answered) kill(kr.pid, SIGKILL);
        waitpid(kr.pid, nullptr, 0);
    }
    if (kr.master >= 0) close(kr.master);
    if (kr.reports >= 0) close(kr.reports);
    kr = KeyReader{};
}

// Writes bytes into the terminal and waits for the reader to hand out the key they make;
// sets the time from the write to get_key's return. False on a wrong key or no answer.
bool type_key(KeyReader &kr, const std::string &bytes, int key, int timeout_ms, int64_t &latency_ns,
              KeyReport &r) {
    int64_t sent = monotonic_ns();
    if (write(kr.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    if (!next_report(kr, timeout_ms, r)) return false;
    latency_ns = r.returned_ns - sent;
    if (r.key != key) {
        std::fprintf(stderr, "bench: the key reader returned 0x%X for 0x%X\n",
                     static_cast<unsigned>(r.key), static_cast<unsigned>(key));
        return false;
    }
    return true;
}

// Times from keys written to keys handed out, in milliseconds.
struct Latency {
    double median_ms = 0;
    double max_ms = 0;
    double cpu_median_ms = 0; // the reader's processor time per key
};

// The median of values in nanoseconds (not empty), in milliseconds.
double median_ms(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[values.size() / 2]) / 1e6;
}

// Types samples keys, cycling through keys, each after a pause; false when one went wrong.
bool time_keys(KeyReader &kr, const std::vector<TypedKey> &keys, int samples, Latency &result) {
    std::vector<int64_t> times, cpu;
    for (int i = 0; i < samples; i++) {
        sleep_ns(KEY_GAP_NS);
        const TypedKey &k = keys[static_cast<size_t>(i) % keys.size()];
        int64_t latency = 0;
        KeyReport r{};
        if (!type_key(kr, k.bytes, k.key, REPORT_TIMEOUT_MS, latency, r)) return false;
        times.push_back(latency);
        cpu.push_back(r.cpu_ns);
    }
    result.median_ms = median_ms(times);
    result.max_ms = static_cast<double>(*std::max_element(times.begin(), times.end())) / 1e6;
    result.cpu_median_ms = median_ms(cpu);
    return true;
}

// Prints one latency figure; false when it is over its bound.
bool report_latency(const char *what, int samples, const Latency &l, double bound) {
    char name[128];
    std::snprintf(name, sizeof name, "%s (most of %d)", what, samples);
    bool ok = bench_row(name, l.max_ms, bound, "ms");
    std::printf("%-58s median %.3f ms, processor time %.3f ms a key\n", "", l.median_ms,
                l.cpu_median_ms);
    return ok;
}

// The key figures, in one key reader: the idle wait, then letters, arrows and lone Escs.
bool report_keys(int idle_seconds) {
    KeyReader kr;
    if (!start_key_reader(kr)) {
        std::fprintf(stderr, "bench: cannot start the key reader on a pseudo-terminal\n");
        stop_key_reader(kr);
        return false;
    }
    bool ok = true;
    if (idle_seconds > 0) {
        // One key first, so that the figure is the wait's and not the first call's warm-up
        // (lazy symbol binding, first touches of the decoder): the editor waits like this.
        int64_t latency = 0;
        KeyReport r{};
        if (!type_key(kr, "w", 'W', REPORT_TIMEOUT_MS, latency, r)) {
            std::fprintf(stderr, "bench: the key reader did not hand out its first key\n");
            stop_key_reader(kr);
            return false;
        }
        sleep_ns(KEY_GAP_NS);
        int64_t started = monotonic_ns();
        sleep_ns(int64_t{idle_seconds} * 1000000000);
        if (type_key(kr, "i", 'I', REPORT_TIMEOUT_MS, latency, r)) {
            double cpu_ms = static_cast<double>(r.cpu_ns) / 1e6;
            double waited_s = static_cast<double>(r.returned_ns - started) / 1e9;
            char what[96];
            std::snprintf(what, sizeof what, "idle key wait of %.1f s on a pty processor time",
                          waited_s);
            ok = bench_row(what, cpu_ms, IDLE_CPU_MS_BOUND, "ms");
        } else {
            std::fprintf(stderr, "bench: the idle key wait did not hand out its key\n");
            stop_key_reader(kr);
            return false;
        }
    }

    std::vector<TypedKey> letters;
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789"))
        letters.push_back({std::string(1, c), (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c});
    const std::vector<TypedKey> arrows = {{"\x1b[A", KEY_EXTENDED | SCAN_UP},
                                          {"\x1b[B", KEY_EXTENDED | SCAN_DOWN},
                                          {"\x1b[C", KEY_EXTENDED | SCAN_RIGHT},
                                          {"\x1b[D", KEY_EXTENDED | SCAN_LEFT}};
    const std::vector<TypedKey> esc = {{"\x1b", 0x1B}};
    char esc_what[96];
    std::snprintf(esc_what, sizeof esc_what, "key to get_key, lone Esc (%d ms of silence)",
                  KEY_ESC_TIMEOUT_MS);
    struct KeyFigure {
        const char *what;
        const std::vector<TypedKey> &keys;
        int samples;
        double bound;
    };
    const KeyFigure figures[] = {
        {"key to get_key, letters and digits", letters, KEY_SAMPLES, KEY_MS_BOUND},
        {"key to get_key, arrow keys (ESC [ A ...)", arrows, KEY_SAMPLES, KEY_MS_BOUND},
        {esc_what, esc, ESC_SAMPLES, ESC_MS_BOUND},
    };
    for (const KeyFigure &f : figures) {
        Latency l;
        if (!time_keys(kr, f.keys, f.samples, l)) {
            // A late answer would be taken for the next key's: no further figure is measured.
            std::fprintf(stderr, "bench: the key reader did not hand out a key (%s)\n", f.what);
            ok = false;
            break;
        }
        ok = report_latency(f.what, f.samples, l, f.bound) && ok;
    }
    stop_key_reader(kr);
    return ok;
}

} // namespace

int console_bench(int idle_seconds) {
    const char *term = std::getenv("TERM");
    std::printf("Console figures (TERM %s: %s)\n", term ? term : "unset",
                terminal_has_colours() ? "colours" : "monochrome");
    bool ok = report_screen();
    ok = report_keys(idle_seconds) && ok;
    return ok ? 0 : 1;
}
