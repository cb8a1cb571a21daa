#pragma once
// Per-user files: the files named after record numbers follow their records when records
// move.

#include <cstdint>

struct Program;

// Exchanges records first and second (distinct, 1 to record_count) and their per-user files.
void swap_records(Program &prog, uint16_t first, uint16_t second);

// A removed record's .BBS file becomes its .OLD file (an older .OLD gives way); the .GBS file
// stays. Failures are silent.
void retire_user_file(Program &prog, uint16_t number);
// A kept record moving down from number from to number to takes its .BBS and .GBS files
// along. Failures are silent: a file whose new name is taken keeps its old name.
void move_user_files(Program &prog, uint16_t from, uint16_t to);
