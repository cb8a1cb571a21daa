#pragma once
// The help screens and menu boxes drawn over the record screen.

#include "console/key_input.h" // SCAN_F1 and SCAN_F2 open the help screens

struct Program;

// Shows the help screens, the main help first for '?' or F1's scan code, the utilities help
// for F2's; Enter pages on, F1 and F2 switch, any other key leaves.
void show_help(Program &prog, int first);

// The record screen with the utilities menu box; the caller reads the choice.
void show_utilities_menu(Program &prog);

// The record screen with the global-change menu box; the caller reads the choice.
void show_global_menu(Program &prog);

// The record screen with every section dimmed and no box, under a utility's questions.
void show_dimmed_screen(Program &prog);
