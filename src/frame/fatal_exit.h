#pragma once
// The one routine through which failures are reported and the program ends.
//
// Codes: 0 normal quit (Done line), 1 abnormal end that still writes back the current record
// and runs the index update, 2 to 9 fatal errors, 10 to 14 warnings that return to the caller,
// any other code ends the run with that code. fatal_exit reports and does the end-of-run work
// that needs the program (write-back, configuration save, Done line) and then throws
// ProgramExit; its one catcher (daro_main) calls finish_run, which closes the database, gives
// the terminal back and prints the error level, so every end of a run ends in one place.

struct Program;

// Thrown to unwind to daro_main with the exit code; only daro_main catches it. A plain exit
// (the usage text, a screen too small, the end of a batch run) prints no error-level line.
struct ProgramExit {
    int code;
    bool plain = false;
};

// Reports code; returns for the warnings 10 to 14, otherwise ends the run with code.
void fatal_exit(Program &prog, int code);

// The common end of a run, for the catcher of ProgramExit: closes the user database, gives the
// terminal back and prints "\nErrorlevel: %d\n" for a code above 0 (unless plain). Returns the
// process exit code.
int finish_run(Program &prog, const ProgramExit &exit);
