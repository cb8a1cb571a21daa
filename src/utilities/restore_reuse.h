#pragma once
// Restore from the save file and record reuse: removed records come back from the save file,
// and a new user takes a reusable record or a new one at the end of the database.

struct Program;

// Adds a new user in the first reusable record, or in a new record at the end.
void add_user(Program &prog);

// Makes the first record whose status is not Normal the current record (read as stored, without
// the fix-ups); record_count + 1 when there is none.
void find_reusable_record(Program &prog);

// Appends the records of the save file to the database and deletes the save file.
void restore_from_save_file(Program &prog);
