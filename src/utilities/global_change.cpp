#include "utilities/global_change.h"

// Placeholder until the global change is written: changes nothing.
void global_change(Program &) {}
