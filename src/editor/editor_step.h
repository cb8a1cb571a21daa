#pragma once
// The record editor's step: one key of the operator turned into a command on the record on
// screen, a field edit, a utility, or nothing; what the frame loop does next is left in
// editor_action (ACTION_*).

struct Program;

// Reads one key and carries out its command; leaves editor_action for the frame loop.
void editor_step(Program &prog);
