#pragma once
// Screen output: images, output methods, the status line and console text.

struct Program;

// Console text at the cursor (the status line after clear_status_line); in batch mode, or
// with no terminal, plain text on standard output. Returns the characters written.
int con_printf(Program &prog, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Moves the cursor to column 1 of the status line and clears that row.
void clear_status_line(Program &prog);

// Flushes the screen to the terminal, then pauses ms milliseconds (skipped in batch mode).
void pause_ms(Program &prog, int ms);
