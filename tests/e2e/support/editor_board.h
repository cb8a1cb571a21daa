#pragma once
// A demo board set up for the record editor's end-to-end tests: its first three records are
// replaced by records of the tests' own (the first one with every field filled), its per-user
// files by one file of record 1, and its index is up to date, so that a run starts on known
// records and asks about the index only when a test wants it to.

#include "e2e/support/daro_run.h"
#include "e2e/support/vterm_session.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The time zone the board's runs use (the board's TZ).
inline constexpr char EDITOR_BOARD_TZ[] = "EST5EDT";

// Record 1: every field filled, each with a value of its own, dates in the past so that the
// screen never depends on the day the test runs.
UserRecord populated_record();
// Records 2 and 3: plain users.
UserRecord second_record();
UserRecord third_record();

// Builds the board, installs daro into it and puts the three records in place.
testing::AssertionResult build_editor_board(DemoBoard &board);

// Starts daro on the board into session and waits for its first record screen; the failure
// says what did not happen.
testing::AssertionResult start_on_first_record(const DemoBoard &board,
                                               std::unique_ptr<VtermSession> &session);

// Record n of the board's user database as it is on disk.
UserRecord board_record(const DemoBoard &board, unsigned n);

// Empty when the terminal shows the expected screen as a person sees it: every character
// (text rows in UTF-8, 80 columns each) and, for every cell that is not blank, its PC
// attribute (legend letters of support/screen_rows.h); a blank cell shows only its background.
// Otherwise the differing cells and both screens.
std::string screen_difference(const VtermSession &session, const std::vector<std::string> &text,
                              const std::vector<std::string> &attrs);
