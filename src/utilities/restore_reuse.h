#pragma once
// Restore from the save file and record reuse: removed records come back from the save file,
// and a new user takes a reusable record or a new one at the end of the database.

struct Program;

// Adds a new user in the first reusable record, or in a new record at the end.
void add_user(Program &prog);

// Appends the records of the save file to the database and deletes the save file.
void restore_from_save_file(Program &prog);
