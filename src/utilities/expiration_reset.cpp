#include "utilities/expiration_reset.h"

// Placeholder until the expiration reset is written: changes nothing.
void reset_expirations(Program &) {}
