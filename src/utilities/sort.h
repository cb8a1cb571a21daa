#pragma once
// Sort: puts a range of records in order by a primary and a secondary key.

struct Program;

// Sorts records sort_start to sort_end by sort_primary and sort_secondary.
void sort_database(Program &prog);
