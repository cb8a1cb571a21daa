#include "utilities/user_files.h"

// Placeholder until the per-user files are written: exchanges nothing.
void swap_records(Program &, uint16_t, uint16_t) {}
