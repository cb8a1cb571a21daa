#pragma once
// The file viewer (Ctrl+V) and the DOS shell (F9).

#include <cstdint>

struct Program;

// Shows one of the files that belong to record n: its per-user file, special file or an
// announcement file.
void view_file(Program &prog, uint16_t n);

// Runs the command interpreter and comes back to a refreshed database.
void dos_shell(Program &prog);
