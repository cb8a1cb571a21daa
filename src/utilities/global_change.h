#pragma once
// Global change: one field of many user records set to the same new value in one pass.

struct Program;

// Shows the global-change menu, asks for the field, value and records, and changes them.
void global_change(Program &prog);
