#pragma once
// The record screen as the editor shows it, and the help screens and menu boxes drawn over it.

#include "console/key_input.h"    // SCAN_F1 and SCAN_F2 open the help screens
#include "userdb/record_screen.h" // RecordScreenView, TAG_BIT and the verify marks

struct Program;

// What the record screen shows of the editor's state (section, tag byte, search) and the
// frame's (per-user files, live database) for the current record.
RecordScreenView record_screen_view(const Program &prog);

// fill_record_screen and show_record_screen of the current record with record_screen_view:
// the record screen as the editor, the frame loop and the utilities draw it.
void fill_editor_record_screen(Program &prog);
void show_editor_record_screen(Program &prog);

// Shows the help screens, the main help first for '?' or F1's scan code, the utilities help
// for F2's; Enter pages on, F1 and F2 switch, any other key leaves.
void show_help(Program &prog, int first);

// The record screen with the utilities menu box; the caller reads the choice.
void show_utilities_menu(Program &prog);

// The record screen with the global-change menu box; the caller reads the choice.
void show_global_menu(Program &prog);

// The record screen with every section dimmed and no box, under a utility's questions.
void show_dimmed_screen(Program &prog);
