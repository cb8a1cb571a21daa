#include "editor/find_search.h"

// Placeholder until Find is written: searches nothing.
void find_dialog(Program &) {}

// Placeholder until Find is written: there is never a search to continue.
void continue_search(Program &) {}
