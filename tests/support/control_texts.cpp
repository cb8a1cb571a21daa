/*
 * Supplies sample texts full of control bytes and judges how a renderer coped with them. The bytes
 * sent to the terminal are replayed into a model; its counters and error text are checked first,
 * then its cells are compared with the expected screen, and the first fault found is the one
 * returned.
 */
#include "support/control_texts.h"

#include "platform/cp437.h"
#include "support/vt_model.h"

const std::vector<ControlText> &control_texts() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<ControlText> texts = {
        {"erase screen", "A\x1b[2JB"},
        {"cursor-position request", "A\x1b[6nB"},
        {"cursor move", "A\x1b[1;1HB\x1b[5A"},
        {"colour", "A\x1b[5;31mB"},
        {"erase line", "AB\x1b[K"},
        {"cursor save and restore", "A\x1b[sB\x1b[u"},
        {"carriage return", "AB\rX"},
        {"backspace", "AB\b\bX"},
        {"line feed", "A\nB"},
        {"tab", "A\tB"},
        {"bell", "A\aB"},
        {"lone escape", "A\x1bqB"},
        {"unfinished sequence", "A\x1b[2"},
        {"other C0 codes and DEL", "\x01\x0e\x0f\x1a\x1f\x7f"},
    };
    return texts;
}

std::string terminal_drew_only_glyphs(std::string_view sent, const TextScreen &screen, int erases) {
    VtModel vt(screen.columns, screen.rows);
    vt_feed(vt, sent);
    if (vt.bells != 0) return "the bell rang";
    if (vt.cursor_reports != 0) return "a cursor-position request was sent";
    // The count has to match exactly: with erases at 1, neither 0 nor 2 passes.
    if (vt.erases != erases) return "the screen was erased " + std::to_string(vt.erases) + " times";
    if (!vt.errors.empty()) return "the terminal was sent: " + vt.errors;
    return vt_compare(vt, screen);
}

std::string glyph_utf8(std::string_view text) {
    return cp437_to_utf8(text);
}
