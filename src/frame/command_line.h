#pragma once
// The command line (video, conversion, installation, user database and batch options) and the
// batch run that performs the requested expiration reset, zap and sort.

#include "utilities/sort.h" // the sort key codes, which the command line produces too

#include <cstdint>

struct Program;

// Handles argv[1..argc-1] in order. An unknown option prints the usage text and ends the run
// with exit code 1 (no error-level line).
void parse_command_line(Program &prog, int argc, char **argv);

// Runs the requested batch operations once the database is open; in batch mode ends the run
// with exit code 0, otherwise returns at once.
void run_batch(Program &prog);
