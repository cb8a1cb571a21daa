#pragma once
// Test helpers for the record editor's dialogs: keys typed on a scripted terminal, local
// times to expect, and comparing records byte by byte.

#include "program.h"

#include <cstdint>
#include <string>
#include <string_view>

// Makes the key input of prog a scripted terminal that has already typed bytes (terminal
// bytes: "\r" Enter, "\x1b" Esc, "\x7f" Backspace, "\x1b[A" Up and so on).
void type_keys(Program &prog, std::string_view bytes);

// Bytes the scripted terminal sends after a pause, so that an Esc typed just before them is
// taken as a lone Esc rather than the start of an escape sequence.
void type_keys_after_pause(Program &prog, std::string_view bytes);

// True when every byte the script holds has been read by the program.
bool keys_all_read(Program &prog);

// Makes the emulated screen live without a terminal (its updates go nowhere) and leaves the
// cursor at the start of the cleared status line, as the record screen does.
void capture_screen(Program &prog);

// The text of the status line, trailing blanks removed.
std::string status_text(Program &prog);

// True when the status line starts with text (trailing blanks of text included).
bool status_starts_with(Program &prog, std::string_view text);

// The time value of a local date and time under the time zone in force.
int64_t local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Empty when the records are equal byte for byte; else the first differing offset and bytes.
std::string record_difference(const UserRecord &expected, const UserRecord &actual);
