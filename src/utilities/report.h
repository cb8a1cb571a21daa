#pragma once
// Report: user reports to a printer port, a file or the screen.

struct Program;

// Asks for the report's records, width and target, and writes it.
void run_report(Program &prog);
