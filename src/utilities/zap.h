#pragma once
// Zap and purge: removes inactive, expired and purge-marked users into the save file.

struct Program;

// Runs the zap over the user database (without questions in batch mode).
void zap_database(Program &prog);
