#pragma once
// Find and search: the Find dialog of the utilities menu and the '0' key that continues the
// search it set up.

struct Program;

// The Find utility: asks for a field and a value and looks for it from the next record on.
void find_dialog(Program &prog);

// The search itself, from the record after current_record: 1 when a record matched (the
// editor then shows it, or with scan_all the first tagged record), 0 when none did (reported;
// current_record is back where the search started).
int search_records(Program &prog, bool scan_all);

// Continues the search set up by the last Find dialog; does nothing when none is set up.
void continue_search(Program &prog);
