#include "utilities/zap.h"

// Placeholder until the zap is written: removes nothing.
void zap_database(Program &) {}
