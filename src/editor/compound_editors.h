#pragma once
// The status-line dialogs for values that need more than one line or number: privilege, key
// and section sets, public-list items, expiration, expiry action and the call times.
// They read keys with get_key and write at the cursor; none of them sets editor_action.

#include <cstdint>

struct Program;

// Waits for one key of choices (which may hold '\r' and ' ') or Esc and returns it; every other
// key, an extended key with its scan code included, is ignored.
int wait_for_choice(Program &prog, const char *choices);

// Erases the status line from the cursor to its end (also with "\x1b[K" for an ANSI console).
void erase_line_end(Program &prog);

// Reads a 16-bit number: 0 to 65533, -1 for Esc, -2 for an empty entry. As in the 16-bit
// board tools, the entries 65535 and 65534 are the same words as Esc and empty and read so.
int read_word(Program &prog);

// Asks for a privilege by its letter: -1 Esc, 0 unchanged, 1 privilege now holds another code.
int edit_privilege(Program &prog, uint8_t &privilege);

// Reads letters A-Z, digits 0-5 and '*' and returns mask with every chosen bit inverted;
// on Esc returns 0 and sets key_set_cancelled. The caller prints the question first.
uint32_t toggle_key_set(Program &prog, uint32_t mask);

// Reads the public-list items N, C, T and sets the hiding bits of flags to match.
void edit_publics(Program &prog);

// Asks how the user expires (date, time, both or none) and sets the expiration fields.
void edit_expiry(Program &prog);

// Reads the expiry action (Demote, Axe, Both, blank for none) into expire_flags.
void edit_expire_action(Program &prog);

// The Set/Current dialog for first_call or last_call: prints question, then sets field.
void edit_call_time(Program &prog, int32_t &field, const char *question);

// Reads a date and then a time of day on the status line: the time value, or -1 (also for a
// moment that a record's 32-bit time cannot hold).
int64_t read_date_and_time(Program &prog);
