#pragma once
// The field editors of the record screen's sections: each takes a key as get_key gives it,
// and when the key is the hot letter of one of its fields, asks for the new value on the
// status line, stores it in record_buffer and leaves editor_action at ACTION_REDRAW.
// Any other key is ignored without a trace.

struct Program;

// Section 1: dates, privilege, names, address, password, help level, transfer totals, keys.
void edit_section1(Program &prog, int key);
// Sections 2 and 5 (told apart by current_section): areas, money, video, menu, texts, macros.
void edit_section2(Program &prog, int key);
// Section 3: the user's terminal settings and yes/no options.
void edit_section3(Program &prog, int key);
// Section 4: expiration and message counters.
void edit_section4(Program &prog, int key);
