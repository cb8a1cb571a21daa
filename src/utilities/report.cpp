#include "utilities/report.h"

// Placeholder until the report is written: reports nothing.
void run_report(Program &) {}
