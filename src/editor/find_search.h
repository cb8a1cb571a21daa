#pragma once
// Find and search: the Find dialog of the utilities menu and the '0' key that continues the
// search it set up.

struct Program;

// The Find utility: asks for a field and a value and looks for it from the next record on.
void find_dialog(Program &prog);

// Continues the search set up by the last Find dialog; does nothing when none is set up.
void continue_search(Program &prog);
