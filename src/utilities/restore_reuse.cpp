#include "utilities/restore_reuse.h"

// Placeholder until record reuse is written: adds nobody.
void add_user(Program &) {}

// Placeholder until the restore is written: restores nothing.
void restore_from_save_file(Program &) {}
