#include "frame/fatal_exit.h"
#include "console/screen_output.h"
#include "frame/config_file.h"
#include "platform/dos_file.h"
#include "platform/terminal.h"
#include "program.h"
#include "userdb/index_update.h"
#include "userdb/record_store.h"

// Prints the message of a code above 1 (after "Error: ") and returns its pause in ms.
static int report_code(Program &prog, int code) {
    const ConfigRecord &c = prog.config;
    const StoreState &s = prog.store;
    switch (code) {
    case 2:
        con_printf(prog, "Reading Record (%d: %s)\n", s.current_record, c.user_file);
        return 0;
    case 3:
        con_printf(prog, "Writing Record (%d: %s)\n", s.current_record, c.user_file);
        return 0;
    case 4:
        con_printf(prog, "%s NOT Found\n", c.user_file);
        return 0;
    case 5:
        con_printf(prog, "Opening %s%s\n", c.user_path, c.user_file);
        return 0;
    case 6:
        con_printf(prog, "Creating %s%s.INI ", prog.frame.program_dir, prog.frame.program_name);
        return 0;
    case 7:
        con_printf(prog, "Writing INI Structure\n");
        return 0;
    case 8:
        con_printf(prog, "User Currently Online\n");
        return 2000;
    case 9:
        con_printf(prog, "Deleting/Renaming Database\n");
        return 0;
    case 10:
        con_printf(prog, "Printing Report");
        return 1000;
    case 11:
        con_printf(prog, "Allocating Memory");
        return 1000;
    case 12:
        con_printf(prog, "Positioning File Pointer");
        return 1000;
    case 13:
        con_printf(prog, "Writing INI Structure");
        return 2000;
    case 14:
        con_printf(prog, "User Currently Online");
        return 2000;
    default:
        return 0;
    }
}

// Writes the current record back (when its user is not online) and runs the index update;
// false when no database is open or the current record is not one of it.
static bool write_back_current(Program &prog) {
    StoreState &s = prog.store;
    if (s.db_handle < 0 || s.current_record < 1 || s.current_record > s.record_count) return false;
    if (user_online_check(prog)) write_record(prog, s.db_handle, s.current_record);
    update_index(prog);
    return true;
}

void fatal_exit(Program &prog, int code) {
    if (code > 1) con_printf(prog, "Error: ");
    if (code >= 10 && code <= 14) {
        pause_ms(prog, report_code(prog, code));
        return;
    }
    if (code != 0 && code != 1) {
        int pause = report_code(prog, code);
        if (pause > 0) pause_ms(prog, pause);
        throw ProgramExit{code};
    }
    bool auto_save = (prog.config.option_flags & OPT_AUTO_SAVE) != 0;
    if (code == 1 && !write_back_current(prog)) {
        if (auto_save) save_config(prog, true);
        con_printf(prog, "\n");
        throw ProgramExit{code};
    }
    clear_status_line(prog);
    if (auto_save) save_config(prog, true);
    clear_status_line(prog);
    con_printf(prog, " Done: [%s%s]\n", prog.config.user_path, prog.config.user_file);
    throw ProgramExit{code};
}

int finish_run(Program &prog, const ProgramExit &exit) {
    StoreState &s = prog.store;
    if (s.db_handle >= 0) {
        dos_close(s.db_handle);
        s.db_handle = -1;
    }
    // Once the terminal is given back, the error level is a plain line below the last screen.
    terminal_restore();
    prog.frame.break_guard_armed = false;
    if (!exit.plain && exit.code > 0) con_printf(prog, "\nErrorlevel: %d\n", exit.code);
    return exit.code;
}
