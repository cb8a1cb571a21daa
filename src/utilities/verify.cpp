#include "utilities/verify.h"

// Placeholder until Verify is written: marks nothing.
void verify_database(Program &) {}
