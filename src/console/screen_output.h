#pragma once
// Screen output: presenting images by the three output methods, cursor placement and shape,
// the status line, the frame and label colours, and console text. Every method writes to the
// emulated PC text screen (prog.screen.text); the renderer mirrors it to the terminal when the
// screen is flushed (before every key wait and pause, and now and then during console output).
// The terminal is taken lazily by the first operation that needs it, and only when standard
// input and output are terminals and the run is not a batch run.

#include "console/screen_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct Program;

// The output methods.
enum OutputMethod {
    OUTPUT_DIRECT, // the image is copied into the screen memory
    OUTPUT_BIOS,   // cell by cell through the video BIOS
    OUTPUT_DOS,    // characters through the console, with ANSI sequences when ansi_present
};

// The output method that option_flags select (autodetect is the direct method).
OutputMethod output_method(const Program &prog);
// True when the live screen shows monochrome attributes: forced mono, or the terminal has no
// colours and colour is not forced.
bool screen_mono(Program &prog);
// True in the DOS method when an ANSI driver answered: callers add their "\x1b[K" then.
bool dos_ansi_output(const Program &prog);
// The screen memory: the address that stands for the live screen in image operations.
ScreenImage *video_memory(Program &prog);

// Puts work_image on the screen by the current output method, then clears the status line.
void present_work_image(Program &prog);
// Direct or BIOS method: copies source to target (video_memory: the live screen), characters
// converted when convert_graphics is set. A null reference shows "NULL Pointer!" for a second.
void show_image(Program &prog, const ScreenImage *source, ScreenImage *target);
// DOS method: columns 1-79 of rows 1-24 through the console, each row ended by CR LF.
void show_image_dos(Program &prog, const ScreenImage *source);

// image_paint that also takes video_memory: then the live screen's cells are recoloured (in
// the BIOS method only up to column 80 of the starting row).
void image_paint(Program &prog, int column, int row, uint8_t attribute, int count,
                 ScreenImage *image);

// Moves the cursor to (column, row).
void goto_cell(Program &prog, int column, int row);
// Clears the whole screen to spaces of attribute 0x03 and homes the cursor.
void clear_screen(Program &prog);
// Moves the cursor to column 1 of the status line and clears that row.
void clear_status_line(Program &prog);
// Clears the live screen from the cursor to the end of its row; the cursor stays. (Callers in
// the DOS method with an ANSI driver also write "\x1b[K", as they do on DOS.)
void clear_to_line_end(Program &prog);

// Size of the current text mode, and where the cursor is (1-based).
int screen_columns(Program &prog);
int screen_rows(Program &prog);
int cursor_column(Program &prog);
int cursor_row(Program &prog);

// Writes one character with attribute 0x0E at (column, row) and leaves the cursor there.
void put_input_char(Program &prog, int column, int row, uint8_t ch);
// The full block cursor (true) or the normal one (false).
void set_cursor_shape(Program &prog, bool block);
// Makes attribute bit 7 mean blinking.
void set_blink_mode(Program &prog);

// Dims the section numbers and labels of work_image, marks the number of section (the one the
// editor is in; none outside 1..5), and draws a double-line frame with an optional shadow.
// Returns 1 when no frame was drawn (left >= right or top >= bottom), else 0.
int draw_frame(Program &prog, int section, int left, int top, int right, int bottom, bool shadow);

// The cell (column, row) of a screen section's number; false for a section outside 1..5.
bool section_number_cell(int section, int &column, int &row);

// Console text at the cursor (the status line after clear_status_line): \r, \n (a new line),
// \b, \t and \a (the bell) act as on a console, the ANSI sequences of a console driver are
// obeyed, the screen scrolls past its last row. In batch mode, or with no terminal, plain text
// on standard output (code page 437 as UTF-8). Returns the characters formatted.
int con_printf(Program &prog, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for size bytes as they are (no formatting).
void con_write(Program &prog, const char *data, size_t size);
// The progress of a long pass in place: what con_printf(prog, "%3i%%\b\b\b\b", percent)
// writes, formatted without printf (passes show it up to a hundred times).
void con_progress(Program &prog, int percent);
// Text from outside (a record, a file, a setting, the environment) at the cursor: every byte,
// the control codes included, shows as its PC glyph and none acts as a console control; in
// plain output each byte is its glyph in UTF-8.
void con_glyphs(Program &prog, const char *data, size_t size);
// con_printf for messages that show such text: the format is ours and acts as in con_printf,
// what each conversion makes of its value is written by con_glyphs.
int con_glyph_printf(Program &prog, const char *format, ...) __attribute__((format(printf, 2, 3)));
// True when console text goes out as plain lines (a batch run, or no terminal to draw on)
// rather than onto the screen.
bool console_plain(Program &prog);

// Flushes the screen to the terminal, then pauses ms milliseconds (skipped in batch mode).
void pause_ms(Program &prog, int ms);
// Sends pending changes to the terminal (after a window-size change: redraws everything).
// Called before every key wait; takes the terminal when the run needs it and has not yet.
void screen_flush(Program &prog);

// True while the terminal is smaller than the screen needs (80 x 25) and shows only the notice
// of its size: keys are not taken then.
bool screen_too_small(const Program &prog);

// Gives the terminal to a child program: pending changes go out first, the cursor is parked
// below the last line drawn and the terminal's own modes come back. The next screen operation
// takes the terminal again and redraws everything (the DOS shell, the index program).
void screen_suspend(Program &prog);
// Takes the terminal back after a child program whose output must stay readable (the viewer's
// TYPE): keys are read again, console text (a prompt) goes out as plain lines below the
// child's output, and the next other screen operation (a full screen, the status line, a
// cursor move) redraws everything.
void screen_resume(Program &prog);

// What the live screen holds (1-based), for tests and for reading back a cell.
uint8_t screen_char_at(Program &prog, int column, int row);
uint8_t screen_attr_at(Program &prog, int column, int row);
// The characters of a live screen row (code page 437), count from column on.
std::string screen_text_at(Program &prog, int column, int row, int count);

// "" when the screen can be drawn where it goes (a test's, or a terminal that can place the
// cursor); otherwise why not, for the refusal: "a terminal that can place the cursor: TERM=dumb
// cannot".
std::string screen_unusable(const Program &prog);
