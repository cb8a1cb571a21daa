#pragma once
// The one routine through which failures are reported and the program ends.

struct Program;

// Thrown by fatal_exit to unwind to main with the exit code; only main catches it.
struct ProgramExit {
    int code;
};

// Reports code; returns for the warnings 10 to 14, otherwise ends the run with code.
void fatal_exit(Program &prog, int code);
