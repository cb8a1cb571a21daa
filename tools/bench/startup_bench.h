#pragma once
// bench, start-up: wall time from starting daro on a board in an 80 x 25 pseudo-terminal (pauses
// scaled to 0) until its first record screen shows on a terminal emulator (libvterm), the
// median of several runs.

#include <string>

// Median seconds of runs start-ups of a copy of daro installed in board (a folder ending in
// '/'); negative when a run did not reach the record screen.
double startup_seconds(const std::string &board, int runs);
