#pragma once
// The board's index: whether it must be rebuilt (store.index_needed, set wherever names, the
// number or the order of records change; config.indexed_record_count, the count at the last
// rebuild) and the run of the board's index program that rebuilds it.

struct Program;

// Runs the index program when the index is needed (or the database's record count differs from
// the count at the last rebuild): the database is closed, the program runs in the database's
// folder with its standard output thrown away, and the database is opened and counted again.
void update_index(Program &prog);
