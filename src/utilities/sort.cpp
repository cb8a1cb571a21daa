#include "utilities/sort.h"

// Placeholder until the sort is written: moves nothing.
void sort_database(Program &) {}
