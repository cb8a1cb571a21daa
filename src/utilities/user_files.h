#pragma once
// Per-user files: the files named after record numbers follow their records when records
// move.

#include <cstdint>

struct Program;

// Exchanges records first and second (distinct, 1 to record_count) and their per-user files.
void swap_records(Program &prog, uint16_t first, uint16_t second);
