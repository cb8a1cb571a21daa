#pragma once
// The program's entry: start-up in its fixed order, the batch end or the interactive set-up
// (ANSI probe, keyboard-interrupt guard, index check), and the frame loop around the editor.

#include <string>

struct Program;

// Runs the program over argv and returns the process exit code.
int daro_main(int argc, char **argv);

// Runs a whole start of the program on prog (start-up, then a batch run or the frame loop)
// and returns the exit code; the one place where the end of a run (ProgramExit) is caught.
int daro_run(Program &prog, int argc, char **argv);

// Start-up up to the frame loop; returns only for an interactive run ready to edit.
void start_up(Program &prog, int argc, char **argv);

// Sets program_dir and program_name from the program's own path: argv0 when it holds a path
// separator, otherwise the running executable's path. A relative folder is made absolute.
void set_program_location(Program &prog, const char *argv0);

// Applies the OPUS variable to opus_path and prm_file, or reports that it is not set.
void apply_opus_variable(Program &prog);

// Puts the time zone in force: TZ when set, otherwise time_zone (or PST08) after a note; then
// reads start_time.
void apply_tz_variable(Program &prog);

// Ends the run (exit code 1, no error-level line) when the screen is smaller than 80 x 25.
void check_screen_size(Program &prog, int columns, int rows);

// The screen check of an interactive run: a terminal is needed, of at least 80 x 25.
void check_screen(Program &prog);

// In the DOS output method: asks the terminal for its cursor position and sets ansi_present
// when it answers.
void ansi_probe(Program &prog);

// Sets index_needed when the database's index file (its name ending in NDX) does not exist.
void check_index_file(Program &prog);

// The editing loop: reads, shows and edits records until the editor quits (fatal_exit 0).
void frame_loop(Program &prog);
