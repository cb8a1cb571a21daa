#pragma once
// Verify: finds suspicious and duplicate names, user IDs and phone numbers and marks them in
// the tag table.

struct Program;

// Checks every record, marks the suspicious ones and moves to the first of them.
void verify_database(Program &prog);
