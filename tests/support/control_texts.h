#pragma once
// Record texts that would steer a console if they were obeyed: one of each kind of control
// sequence, for tests that check such text is shown as glyphs and never acted on.

#include "platform/text_screen.h"

#include <string>
#include <string_view>
#include <vector>

struct ControlText {
    const char *kind;  // what the text would do to a console
    std::string bytes; // at most 15 bytes, so that it fits every printed field whole
};

// Every kind: erase the screen, the cursor-position request, cursor moves, colours, erasing a
// line, cursor save and restore, CR, BS, LF, TAB, the bell, a lone ESC, an unfinished
// sequence, other C0 codes and DEL.
const std::vector<ControlText> &control_texts();

// Empty when the bytes a test terminal was sent drew text only: no bell, no cursor-position
// request, no more screen erasures than erases (the renderer's own full redraws), no control
// the terminal model does not know, and the model then shows what screen holds. Else the fault.
std::string terminal_drew_only_glyphs(std::string_view sent, const TextScreen &screen,
                                      int erases = 1);

// The text as a terminal shows it: each byte's code page 437 glyph in UTF-8.
std::string glyph_utf8(std::string_view text);
