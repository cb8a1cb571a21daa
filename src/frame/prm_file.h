#pragma once
// The board's parameter file (opus_path + prm_file, version 18), and finding and opening the
// user database and the index program.

#include <cstdint>

struct Program;

constexpr int PRM_FIXED_SIZE = 796;
constexpr int PRM_VERSION = 18;

// Reads the parameter file and takes the paths, bits and day count the program uses. Every
// failure is reported and leaves the values as they were.
void read_prm(Program &prog);

// Finds the index program and the user database (offering to create it), sets user_path,
// user_file, index_path and live_database and opens the database with counting. Does not
// return when the database is missing in batch mode, its creation is declined, or it cannot
// be opened.
void locate_database(Program &prog);

// Privilege the zap gives expired users, from the fixed part read last (0 when none was read).
uint8_t expired_privilege(const Program &prog);
