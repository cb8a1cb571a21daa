#include "frame/run_end.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/break_guard.h"
#include "platform/dos_file.h"
#include "platform/terminal.h"
#include "program.h"
#include "userdb/index_update.h"
#include "userdb/record_store.h"
#include "userdb/settings_file.h"

namespace {

// Writes the current record back (when its user is not online) and runs the index update;
// false when no database is open or the current record is not one of it.
bool write_back_current(Program &prog) {
    // The signals go back before the terminal, which then restores its own handling.
    break_guard_release();
    StoreState &s = prog.store;
    if (s.db_handle < 0 || s.current_record < 1 || s.current_record > s.record_count) return false;
    if (user_online_check(prog)) write_record(prog, s.db_handle, s.current_record);
    if (show_board_changes(prog)) pause_ms(prog, 2000);
    update_index(prog);
    return true;
}

// The end-of-run steps of a normal end (0) and an abnormal one (1).
void run_steps(Program &prog, int code) {
    bool auto_save = (prog.config.option_flags & OPT_AUTO_SAVE) != 0;
    if (code == EXIT_ABNORMAL && !write_back_current(prog)) {
        if (auto_save) save_config(prog, true);
        con_printf(prog, "\n");
        return;
    }
    clear_status_line(prog);
    if (auto_save) save_config(prog, true);
    clear_status_line(prog);
    con_glyph_printf(prog, " Done: [%s%s]\n", prog.config.user_path, prog.config.user_file);
}

} // namespace

ProgramExit run_end_steps(Program &prog, const ProgramExit &exit) {
    if (!exit.end_steps) return exit;
    try {
        run_steps(prog, exit.code);
    } catch (const ProgramExit &failure) {
        return failure; // a failed write-back or save ends with its own code
    }
    return exit;
}

int finish_run(Program &prog, const ProgramExit &exit) {
    // The signals go back before the terminal, which then restores its own handling.
    break_guard_release();
    // Records written may be lost when the close fails: that end is no success.
    int code = exit.code;
    if (!close_database(prog) && code <= EXIT_ABNORMAL) code = EXIT_WRITE_RECORD;
    // Once the terminal is given back, the error level is a plain line below the last screen.
    terminal_restore();
    prog.frame.break_guard_armed = false;
    if ((!exit.plain || code != exit.code) && code > 0)
        con_printf(prog, "\nErrorlevel: %d\n", code);
    return code;
}
