#include "frame/startup.h"
#include "child/child_runner.h"
#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/editor_step.h"
#include "editor/help_screens.h"
#include "frame/command_line.h"
#include "frame/config_file.h"
#include "frame/prm_file.h"
#include "frame/run_end.h"
#include "platform/break_guard.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text_case.h"
#include "platform/tty_input.h"
#include "program.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

// The notice of the title line.
constexpr char TITLE_NOTICE[] = "Linux console edition";

// The time zone used when neither TZ nor the configuration names one.
constexpr char DEFAULT_TIME_ZONE[] = "PST08";

// How long the ANSI probe waits for the terminal's answer, and for the rest of it once it
// has begun to arrive (milliseconds). A wait for an answer, not a pause: it ends as soon as
// the answer is in, and it is not scaled away with the pauses.
constexpr int ANSI_ANSWER_MS = 1000;
constexpr int ANSI_ANSWER_REST_MS = 50;

} // namespace

// True when a path names its place from the root of a drive or of Linux ("/X", "\X", "C:...").
static bool absolute_path(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() >= 2 && path[1] == ':';
}

// The folder of a relative program path made absolute from the current folder; "./" in front
// is dropped first, as it adds nothing.
static std::string absolute_folder(std::string folder) {
    while (folder.size() >= 2 && folder[0] == '.' && (folder[1] == '/' || folder[1] == '\\'))
        folder.erase(0, 2);
    return dos_current_dir() + folder;
}

void set_program_location(Program &prog, const char *argv0) {
    FrameState &f = prog.frame;
    std::string path = argv0 ? argv0 : "";
    // Started through PATH, argv[0] is a bare name: the executable itself tells its folder.
    if (path.find_first_of("\\/") == std::string::npos) path = process_executable_path();
    path = upper_text(path);
    std::string folder, name;
    size_t sep = path.find_last_of("\\/");
    if (sep != std::string::npos) {
        folder = path.substr(0, sep + 1);
        name = path.substr(sep + 1);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
        name = name.substr(0, 8);
        if (!absolute_path(folder)) folder = absolute_folder(folder);
    }
    if (name.empty()) name = "DARO";
    set_field_text(f.program_name, sizeof f.program_name, name);
    if (folder.size() >= sizeof f.program_dir) {
        // Cut, the folder would name another place: look in the current folder instead.
        con_glyph_printf(prog,
                         "\nProgram Folder Too Long (%zu > %zu): %s\n  Using the Current Folder.\n",
                         folder.size(), sizeof f.program_dir - 1, folder.c_str());
        folder.clear();
    }
    set_field_text(f.program_dir, sizeof f.program_dir, folder);
}

void apply_opus_variable(Program &prog) {
    ConfigRecord &c = prog.config;
    const char *opus = std::getenv("OPUS");
    if (opus == nullptr) {
        con_printf(prog, "\nOPUS Environment Variable NOT Set!\n");
        if (!field_unset(c.opus_path))
            con_glyph_printf(prog, "  Using: %s%s\n", c.opus_path, c.prm_file);
        pause_ms(prog, 1000);
        return;
    }
    std::string value = upper_text(opus);
    std::string path = value, prm(field_text(c.prm_file, sizeof c.prm_file));
    size_t sep = value.find_last_of("\\/");
    if (sep != std::string::npos) {
        prm = value.substr(sep + 1);
        if (prm.find('.') == std::string::npos) prm += ".PRM";
        path = value.substr(0, sep + 1);
    }
    set_field_text(c.opus_path, sizeof c.opus_path, path);
    set_field_text(c.prm_file, sizeof c.prm_file, prm);
    if (path.size() >= sizeof c.opus_path || prm.size() >= sizeof c.prm_file)
        con_glyph_printf(prog, "\nOPUS Value Too Long, Cut To: %s%s\n", c.opus_path, c.prm_file);
}

void apply_tz_variable(Program &prog) {
    const char *tz = std::getenv("TZ");
    if (tz != nullptr) {
        std::string zone = tz; // TZ is put back into the environment: not from its own storage
        clock_set_time_zone(zone.c_str());
    } else {
        char buffer[15] = "TZ=";
        const char *zone =
            field_unset(prog.config.time_zone) ? DEFAULT_TIME_ZONE : prog.config.time_zone;
        std::snprintf(buffer, sizeof buffer, "TZ=%s", zone);
        con_glyph_printf(prog, "TZ Environment Variable NOT Set! (TimeZone)\n  Using: %s\n",
                         buffer + 3);
        clock_set_time_zone(buffer + 3);
        pause_ms(prog, 1000);
    }
    prog.frame.start_time = clock_now();
}

// Ends the run at once with exit code 1 and no error-level line, after message. The terminal
// is given back first, so that the message stands below the screen whatever its size.
[[noreturn]] static void screen_refused(Program &prog, const char *message) {
    if (!prog.screen.renderer.sink) terminal_restore();
    con_printf(prog, "%s", message);
    throw ProgramExit{1, true};
}

void check_screen_size(Program &prog, int columns, int rows) {
    if (columns < 80)
        screen_refused(prog, "\nScreen width must be at least\n80 characters wide!\n");
    if (rows < 25) screen_refused(prog, "\nScreen height must be at least\n25 lines high!\n");
}

void check_screen(Program &prog) {
    if (!keys_available(prog)) {
        std::string message =
            "\n" +
            std::string(field_text(prog.frame.program_name, sizeof prog.frame.program_name)) +
            " needs a terminal to edit: standard input and output must both "
            "be one.\n  Batch runs (/E, /Z, /O) need none.\n";
        screen_refused(prog, message.c_str());
    }
    std::string unusable = screen_unusable(prog);
    if (!unusable.empty()) { // the terminal was never taken: nothing to give back
        con_glyph_printf(prog, "\n%s needs %s.\n  Batch runs (/E, /Z, /O) need none.\n",
                         prog.frame.program_name, unusable.c_str());
        throw ProgramExit{1, true};
    }
    // The size of the terminal the screen goes to (a test's own when it has one).
    TerminalRenderer &r = prog.screen.renderer;
    int columns = r.columns, rows = r.rows;
    if (!r.sink) terminal_query_size(&columns, &rows);
    check_screen_size(prog, columns, rows);
}

// Waits for the terminal's answer to the cursor-position request and drains it; true when it
// held an Esc. A scripted run has no terminal to wait for: what a test's terminal answered has
// arrived by the end of the pause.
static bool ansi_answer(Program &prog) {
    screen_flush(prog);
    if (prog.keys.scripted) {
        pause_ms(prog, 1000);
        return drain_keys(prog);
    }
    bool found = drain_keys(prog);
    int64_t deadline = clock_monotonic_ms() + ANSI_ANSWER_MS;
    for (;;) {
        int64_t left = deadline - clock_monotonic_ms();
        if (found) left = std::min<int64_t>(left + ANSI_ANSWER_REST_MS, ANSI_ANSWER_REST_MS);
        if (left <= 0) break;
        TtyWait w = tty_wait_input(prog.keys.input_fd, static_cast<int>(left));
        if (w == TTY_INTERRUPTED) continue;
        if (w != TTY_INPUT) break;
        found = drain_keys(prog) || found;
    }
    return found;
}

void ansi_probe(Program &prog) {
    if (output_method(prog) != OUTPUT_DOS) return;
    drain_keys(prog);
    con_printf(prog, "\r\n\x1b[6n\x08\x08\x08\x08\r\nChecking for ANSI Response... ");
    bool found = ansi_answer(prog);
    if (found) prog.frame.run_flags |= RUN_ANSI_PRESENT;
    con_printf(prog, "%sANSI Response Detected.\n", found ? "" : "NO ");
    if (!found && (prog.config.option_flags & OPT_VIDEO_DOS)) {
        con_glyph_printf(prog,
                         "It is recommend not to use %s in DOS mode without an ANSI driver!\n",
                         prog.frame.program_name);
        pause_ms(prog, 2000);
    }
}

// Keyboard interrupts lose their effect from here to the end of the run: the terminal is in
// raw mode (the keys send no signals) and SIGINT and SIGQUIT are ignored.
static void arm_break_guard(Program &prog) {
    screen_flush(prog); // takes the terminal when it is not yet held
    break_guard_arm();
    prog.frame.break_guard_armed = true;
}

void check_index_file(Program &prog) {
    const ConfigRecord &c = prog.config;
    std::string name(field_text(c.user_path, sizeof c.user_path));
    name += field_text(c.user_file, sizeof c.user_file);
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, "NDX");
    else
        name = "NDX";
    if (!dos_exists(name)) prog.store.index_needed = true;
}

void start_up(Program &prog, int argc, char **argv) {
    release_time_slice(prog, 0xFFFF);
    release_time_slice(prog, 15);
    clear_screen(prog);
    con_printf(prog, "Quillmarsh User Editor v%s ", VERSION_TEXT);
    con_printf(prog, "-- %s\n          For use with the Opus CBCS v1.7+ User Database\n",
               TITLE_NOTICE);
    set_program_location(prog, argc > 0 ? argv[0] : nullptr);
    load_config(prog);
    if (prog.config.timeslice_frequency == 0) prog.config.timeslice_frequency = 15;
    release_time_slice(prog, prog.config.timeslice_frequency);
    apply_opus_variable(prog);
    read_prm(prog);
    save_config(prog, false);
    locate_config(prog);
    apply_tz_variable(prog);
    parse_command_line(prog, argc, argv);
    // A batch run needs no screen: it prints plain lines and may run without a terminal.
    if (!batch_mode(prog.frame)) check_screen(prog);
    set_blink_mode(prog);
    locate_database(prog);
    prog.frame.locate_database = locate_database;
    const char *swap = field_unset(prog.frame.program_dir) ? "." : prog.frame.program_dir;
    set_swap_directory(prog, swap, 0xFF);
    run_batch(prog);
    ansi_probe(prog);
    arm_break_guard(prog);
    check_index_file(prog);
}

// Sets has_user_files: whether a per-user file of the current record exists.
static void note_user_files(Program &prog) {
    char pattern[96];
    std::snprintf(pattern, sizeof pattern, "%s%u.?BS", prog.config.opus_path,
                  static_cast<unsigned>(prog.store.current_record));
    prog.frame.has_user_files = !dos_find_files(pattern).empty();
}

// Allocates the tag table when there is none: one zero byte per record and two more.
static void allocate_tag_table(Program &prog) {
    std::vector<uint8_t> &tags = prog.editor.tag_table;
    if (!tags.empty()) return;
    try {
        tags.assign(static_cast<size_t>(prog.store.record_count) + 2, 0);
    } catch (const std::bad_alloc &) {
        fatal_exit(prog, WARN_MEMORY);
        con_printf(prog, "\n");
        fatal_exit(prog, EXIT_ABNORMAL);
    }
}

void frame_loop(Program &prog) {
    StoreState &s = prog.store;
    int &action = prog.editor.editor_action;
    for (;;) {
        note_user_files(prog);
        read_record(prog, s.db_handle, s.current_record);
        do {
            allocate_tag_table(prog);
            show_editor_record_screen(prog);
            show_board_changes(prog);
            do {
                // A child program's run hands the signals to the terminal again: ignore anew.
                if (prog.frame.break_guard_armed) break_guard_arm();
                editor_step(prog);
            } while (action == ACTION_WAIT);
        } while (action == ACTION_REDRAW);
        if (s.record_dirty) write_back(prog);
        if (action == ACTION_QUIT) fatal_exit(prog, EXIT_NORMAL);
    }
}

int daro_run(Program &prog, int argc, char **argv) {
    try {
        start_up(prog, argc, argv);
        frame_loop(prog);
    } catch (const ProgramExit &exit) {
        return finish_run(prog, run_end_steps(prog, exit));
    }
    return 0; // not reached: the frame loop ends through fatal_exit
}

int daro_main(int argc, char **argv) {
    auto prog = std::make_unique<Program>();
    return daro_run(*prog, argc, argv);
}
