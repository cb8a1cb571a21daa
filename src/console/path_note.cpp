/*
 * Turns the errors of map_dos_path into console notes, gathered over a list of paths or shown for
 * one path on the status line.
 */
#include "console/path_note.h"
#include "console/screen_output.h"
#include "platform/dos_path.h"
#include "program.h"

#include <algorithm>

bool note_unmapped_lines(Program &prog, const std::vector<std::string> &dos_paths) {
    std::vector<std::string> notes;
    for (const std::string &path : dos_paths) {
        MappedPath m = map_dos_path(path);
        if (!m.ok && std::find(notes.begin(), notes.end(), m.error) == notes.end())
            notes.push_back(m.error);
    }
    for (const std::string &note : notes) {
        // Ends a line left unfinished; at column 1 no blank line is added.
        if (cursor_column(prog) != 1) con_printf(prog, "\n");
        con_printf(prog, "%s\n", note.c_str());
    }
    return !notes.empty();
}

bool note_unmapped_status(Program &prog, std::string_view dos_path, int pause) {
    if (console_plain(prog)) return note_unmapped_lines(prog, {std::string(dos_path)});
    MappedPath m = map_dos_path(dos_path);
    if (m.ok) return false;
    // The wait precedes the clearing, or the message already there would vanish unread.
    pause_ms(prog, pause);
    clear_status_line(prog);
    con_printf(prog, "%s", m.error.c_str());
    return true;
}
