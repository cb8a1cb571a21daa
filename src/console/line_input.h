#pragma once
// Typed input: the one-line text editors, number, date and time-of-day entry, single-key
// answers, and the abort-or-pause check of long operations. All of it works at the cursor or
// on the status line and reads keys through key_input.

#include <cstdint>

struct Program;

// A date in parts: what read_date_parts fills (a part not given stays 0).
struct DateParts {
    int year = 0;  // full year, such as 1961
    int month = 0; // 1-12
    int day = 0;   // 1-31
};

// Edits the text in buffer (size bytes with its terminating 0) at (column, row); capitalise 1
// also capitalises after a blank, '.', ',', '\' and '/'. Returns -1 for Esc or when it cannot
// edit, 0 when confirmed unchanged (buffer untouched), 1 when buffer holds a new text.
int edit_line(Program &prog, int column, int row, char *buffer, int size, int capitalise);

// Reads up to 5 digits: their value's low 16 bits (0-65535), -1 for Esc, -2 for an empty
// Enter. 65535 and 65534 are plain values here (a record number, a range answer); a 16-bit
// field that keeps the old reading of them as Esc and empty maps them itself (read_word).
int read_number(Program &prog);

// Reads up to 10 digits: their value as a signed 32-bit number (wrapping), -1 for Esc, -2 for
// an empty Enter.
int32_t read_long(Program &prog);

// Asks month, day and year into date; 1, or -1 after Esc at the year or a wrong number.
int read_date_parts(Program &prog, DateParts &date);

// Asks month, day and year; the time value of that date's local midnight, or -1.
int64_t read_date(Program &prog);

// Asks the time of day for the date of time; the time value of that moment, or -1.
int64_t read_time_of_day(Program &prog, int64_t time);

// Reads keys with get_key until one of keys, Enter or Esc comes and returns it; every other
// key is ignored, an extended key whole.
int read_choice(Program &prog, const char *keys);

// Waits for Y, N, Enter or Esc (everything else is ignored); echoes Y or N; returns the key.
int ask_yes_no(Program &prog);

// Asks whether the first or the last part of a name is the key: 'F', 'L' (also for Enter) or
// Esc.
int ask_first_or_last(Program &prog);

// Handles the key that a long loop found waiting: Esc asks whether to abort, P pauses.
// Returns -1 to stop, 0 to go on.
int check_abort(Program &prog);

// Changes a-z to A-Z in place.
void upper_case(char *text);
