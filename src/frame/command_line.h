#pragma once
// The command line (video, conversion, installation, user database and batch options) and the
// batch run that performs the requested expiration reset, zap and sort.

#include <cstdint>

struct Program;

// Sort key codes of the command line, the same as the sort's; bit 15 is descending.
constexpr uint16_t SORT_PRIVILEGE = 0x0001;
constexpr uint16_t SORT_FIRST_NAME = 0x0002;
constexpr uint16_t SORT_LAST_NAME = 0x0004;
constexpr uint16_t SORT_CITY = 0x0008;
constexpr uint16_t SORT_PHONE = 0x0040;
constexpr uint16_t SORT_FIRST_ALIAS = 0x0080;
constexpr uint16_t SORT_LAST_ALIAS = 0x0100;
constexpr uint16_t SORT_CALLS = 0x0200;
constexpr uint16_t SORT_BIRTHDAY = 0x0800;
constexpr uint16_t SORT_LAST_CALL = 0x1000;
constexpr uint16_t SORT_DESCENDING = 0x8000;

// Handles argv[1..argc-1] in order. An unknown option prints the usage text and ends the run
// with exit code 1 (no error-level line).
void parse_command_line(Program &prog, int argc, char **argv);

// Runs the requested batch operations once the database is open; in batch mode ends the run
// with exit code 0, otherwise returns at once.
void run_batch(Program &prog);
