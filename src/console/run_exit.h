#pragma once
// Raising the end of a run, from any layer. fatal_exit reports a code ("Error: ", its message,
// its pause) and returns for the warnings; for every other code it unwinds with ProgramExit to
// the frame, which alone runs the end-of-run steps (write-back, index update, options save,
// Done line) and the common end.

struct Program;

// The codes of a run's end and of the warnings, as the batch files see them.
enum ExitCode : int {
    EXIT_NORMAL = 0,       // the editor was left, or a batch run finished: the Done line
    EXIT_ABNORMAL = 1,     // ended without an error of its own; the record is written back
    EXIT_READ_RECORD = 2,  // "Reading Record (%d: %s)"
    EXIT_WRITE_RECORD = 3, // "Writing Record (%d: %s)"
    EXIT_DB_NOT_FOUND = 4, // "%s NOT Found"
    EXIT_DB_OPEN = 5,      // "Opening %s%s"
    EXIT_INI_CREATE = 6,   // "Creating %s%s.INI "
    EXIT_INI_WRITE = 7,    // "Writing INI Structure"
    EXIT_USER_ONLINE = 8,  // "User Currently Online"
    EXIT_DB_REPLACE = 9,   // "Deleting/Renaming Database"
    WARN_PRINT = 10,       // warnings 10 to 14 report and return to the caller
    WARN_MEMORY = 11,      // "Allocating Memory"
    WARN_SEEK = 12,        // "Positioning File Pointer"
    WARN_INI_WRITE = 13,   // "Writing INI Structure"
    WARN_USER_ONLINE = 14, // "User Currently Online"
};

// Thrown to unwind to the frame with the exit code; only the frame catches it. A plain exit
// (the usage text, a screen too small, the end of a batch run) prints no error-level line.
// end_steps: raised by fatal_exit with code 0 or 1, so the frame writes the current record
// back, runs the index update, saves the options and prints the Done line first.
struct ProgramExit {
    int code;
    bool plain = false;
    bool end_steps = false;
};

// True for the codes that report and return (10 to 14).
inline bool is_warning(int code) {
    return code >= WARN_PRINT && code <= WARN_USER_ONLINE;
}

// Reports code; returns for the warnings 10 to 14, otherwise ends the run with code.
void fatal_exit(Program &prog, int code);
