#pragma once
// The end of a run, in one place: the catcher of ProgramExit hands it here.

#include "console/run_exit.h"

struct Program;

// The end-of-run steps of an end that fatal_exit raised with code 0 or 1: the current record
// written back and the index update, the options save, and the Done line (for code 0, and for
// code 1 with a record of the database). Returns the end that follows: exit itself, or the
// failure that ended the steps. Any other end passes through unchanged.
ProgramExit run_end_steps(Program &prog, const ProgramExit &exit);

// The common end of a run: gives the signals back, closes the user database, gives the
// terminal back and prints "\nErrorlevel: %d\n" for a code above 0 (unless plain). Returns
// the process exit code.
int finish_run(Program &prog, const ProgramExit &exit);
