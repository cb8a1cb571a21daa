/*
 * Looks a code up in a table that gives its text, the arguments the text needs and its pause,
 * prints it at the cursor, then either returns or throws ProgramExit. Code 8, for example, prints
 * "Error: User Currently Online", waits 2000 ms and throws with end_steps false.
 */
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "program.h"

namespace {

// What a message shows besides its text.
enum class MessageArgs { NONE, RECORD_FILE, FILE, PATH_FILE, PROGRAM_INI };

// One code's message (after "Error: ") and the pause that follows it.
struct CodeMessage {
    int code;
    const char *format;
    // Must agree with the conversions in format: it alone decides which values report_code passes.
    MessageArgs args;
    int pause_ms;
};

constexpr CodeMessage code_messages[] = {
    {EXIT_READ_RECORD, "Reading Record (%d: %s)\n", MessageArgs::RECORD_FILE, 0},
    {EXIT_WRITE_RECORD, "Writing Record (%d: %s)\n", MessageArgs::RECORD_FILE, 0},
    {EXIT_DB_NOT_FOUND, "%s NOT Found\n", MessageArgs::FILE, 0},
    {EXIT_DB_OPEN, "Opening %s%s\n", MessageArgs::PATH_FILE, 0},
    {EXIT_INI_CREATE, "Creating %s%s.INI ", MessageArgs::PROGRAM_INI, 0},
    {EXIT_INI_WRITE, "Writing INI Structure\n", MessageArgs::NONE, 0},
    {EXIT_USER_ONLINE, "User Currently Online\n", MessageArgs::NONE, 2000},
    {EXIT_DB_REPLACE, "Deleting/Renaming Database\n", MessageArgs::NONE, 0},
    {WARN_PRINT, "Printing Report", MessageArgs::NONE, 1000},
    {WARN_MEMORY, "Allocating Memory", MessageArgs::NONE, 1000},
    {WARN_SEEK, "Positioning File Pointer", MessageArgs::NONE, 1000},
    {WARN_INI_WRITE, "Writing INI Structure", MessageArgs::NONE, 2000},
    {WARN_USER_ONLINE, "User Currently Online", MessageArgs::NONE, 2000},
};

// Prints the message of code (a code without one prints nothing) and returns its pause.
int report_code(Program &prog, int code) {
    const ConfigRecord &c = prog.config;
    for (const CodeMessage &m : code_messages) {
        if (m.code != code) continue;
        switch (m.args) {
        case MessageArgs::NONE:
            con_printf(prog, "%s", m.format);
            break;
        case MessageArgs::RECORD_FILE:
            // Goes through con_glyph_printf so that control bytes in a file name show as symbols
            // instead of steering the console.
            con_glyph_printf(prog, m.format, prog.store.current_record, c.user_file);
            break;
        case MessageArgs::FILE:
            con_glyph_printf(prog, m.format, c.user_file);
            break;
        case MessageArgs::PATH_FILE:
            con_glyph_printf(prog, m.format, c.user_path, c.user_file);
            break;
        case MessageArgs::PROGRAM_INI:
            // The format puts nothing between the two strings, so a separator has to come with
            // program_dir.
            con_glyph_printf(prog, m.format, prog.frame.program_dir, prog.frame.program_name);
            break;
        }
        return m.pause_ms;
    }
    return 0;
}

} // namespace

void fatal_exit(Program &prog, int code) {
    if (code > EXIT_ABNORMAL) con_printf(prog, "Error: ");
    if (is_warning(code)) {
        // The argument is evaluated first, so the message is printed before the wait begins.
        pause_ms(prog, report_code(prog, code));
        return;
    }
    if (code != EXIT_NORMAL && code != EXIT_ABNORMAL) {
        int pause = report_code(prog, code);
        // Most exit codes have pause 0 and skip the call, which would also flush the screen.
        if (pause > 0) pause_ms(prog, pause);
        throw ProgramExit{code};
    }
    // Only codes 0 and 1 get here, with no message printed; the third value sets end_steps.
    throw ProgramExit{code, false, true};
}
