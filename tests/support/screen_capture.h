#pragma once
// A terminal of the test's own for the screen output: the renderer's updates are kept in
// bytes instead of going to standard output, so console text, prompts and full screens reach
// the emulated screen (prog.screen.text) as they do in a run at a terminal.

#include "program.h"

#include <string>

struct ScreenCapture {
    std::string bytes; // everything the renderer sent
};

// Attaches capture to prog as a terminal of columns x rows (the emulated screen gets that
// size, at least 80 x 25), in colour, with flushes only when asked for (before key waits,
// pauses, screen_flush).
void attach_screen_capture(Program &prog, ScreenCapture &capture, int columns = 80, int rows = 25);

// What a test terminal was sent, as text: each escape sequence (the renderer skips cells that
// did not change by moving the cursor) counts as a blank, and runs of blanks as one.
std::string sent_text(const std::string &bytes);
