/*
 * Checks how a text screen becomes terminal output and how the terminal is taken and given back.
 * The renderer tests collect the bytes of each flush in a string, then compare them with exact
 * sequences or feed them to a terminal model whose cells must match the screen. Most flush once
 * for a baseline, clear the string and look only at the following update. The session tests run in
 * a child on a pseudo-terminal, since they change modes and die by signals; the child reports
 * through its exit code, and the parent checks the modes and output left behind.
 */
#include "platform/break_guard.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

#include "../support/pty_child.h"
#include "../support/scratch_dir.h"
#include "../support/vt_model.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A deterministic pseudo-random sequence for screen contents.
struct Lcg {
    // The starting value fixes the whole sequence, so a failing step can be repeated.
    uint32_t state;
    uint32_t next(uint32_t range) {
        state = state * 1103515245u + 12345u;
        // The low eight bits are dropped because they repeat after short periods in a generator of
        // this kind. The result runs from 0 to range - 1, and range must not be 0.
        return (state >> 8) % range;
    }
};

// A screen like the record screen: every cell used, a few dozen attributes.
TextScreen busy_screen(int columns = 80, int rows = 25) {
    TextScreen s;
    text_screen_resize(s, columns, rows);
    Lcg rng{7};
    static const uint8_t ATTRS[] = {0x07, 0x0E, 0x03, 0x02, 0x08, 0x0B, 0x70, 0x1A, 0x8C};
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            TextCell &c = *text_screen_cell(s, x, y);
            // Gives codes 0x20 to 0xFE, so no cell holds a control code.
            c.ch = static_cast<uint8_t>(0x20 + rng.next(0xDF));
            // Runs of seven columns share an attribute, and the pattern shifts by one on each row.
            // Column 14 of row 3 gets index 2 + 3 = 5, which is 0x0B.
            c.attr = ATTRS[(x / 7 + y) % 9];
        }
    return s;
}

// A renderer that keeps everything it sends in out.
TerminalRenderer capture_renderer(std::string &out, int columns = 80, int rows = 25) {
    TerminalRenderer r;
    // The sink holds a reference, so the string must outlive the renderer. Callers may clear it
    // between flushes to see one update alone.
    r.sink = [&out](const char *data, size_t size) { out.append(data, size); };
    renderer_resize(r, columns, rows);
    return r;
}

TEST(Renderer, FirstUpdateClearsAndDrawsEveryCell) {
    TextScreen s = busy_screen();
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    size_t sent = renderer_flush(r, s);
    // The return value, the running total and the bytes that reached the sink have to agree after
    // a first flush.
    EXPECT_EQ(sent, out.size());
    EXPECT_EQ(r.bytes_sent, out.size());
    VtModel vt;
    vt_feed(vt, out);
    EXPECT_EQ(vt.errors, "");
    EXPECT_EQ(vt.erases, 1);
    EXPECT_EQ(vt_compare(vt, s), "");
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

TEST(Renderer, EveryCodeArrivesAsAGlyphNeverAsAControl) {
    TextScreen s;
    // The codes lie 64 to a row on rows 0 to 3. Code 0xC9 (201) lands in column 9 of row 3.
    for (int c = 0; c < 256; c++) {
        TextCell &cell = *text_screen_cell(s, c % 64, c / 64);
        cell.ch = static_cast<uint8_t>(c);
        cell.attr = static_cast<uint8_t>(c); // every attribute too
    }
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    VtModel vt;
    vt_feed(vt, out); // a control character or an unknown glyph is an error of the model
    EXPECT_EQ(vt.errors, "");
    EXPECT_EQ(vt.bells, 0);
    EXPECT_EQ(vt_compare(vt, s), "");
    for (char ch : out) {
        // Plain char may be signed, and the bytes of UTF-8 glyphs would then compare as negative
        // numbers.
        uint8_t b = static_cast<uint8_t>(ch);
        EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "control byte " << int(b);
        EXPECT_NE(b, 0x7F);
    }
}

TEST(Renderer, AsciiTerminalGetsLookAlikesOnly) {
    TextScreen s;
    for (int c = 0; c < 256; c++)
        *text_screen_cell(s, c % 64, c / 64) = TextCell{static_cast<uint8_t>(c), 0x07};
    uint8_t table[256]; // the program's own translation goes first: here only 0xC9 changes
    for (int c = 0; c < 256; c++)
        table[c] = static_cast<uint8_t>(c);
    table[0xC9] = '/';
    struct Case {
        // With nullptr the renderer uses its built-in look-alikes alone, and the corner becomes a
        // plus sign.
        const uint8_t *table;
        char corner; // what 0xC9 (a double-line corner) becomes
    } cases[] = {{table, '/'}, {nullptr, '+'}};
    for (const Case &c : cases) {
        std::string out;
        TerminalRenderer r = capture_renderer(out);
        r.ascii = true;
        r.ascii_table = c.table;
        renderer_flush(r, s);
        for (char ch : out) {
            uint8_t b = static_cast<uint8_t>(ch);
            ASSERT_TRUE((b >= 0x20 && b < 0x7F) || b == 0x1B) << "byte " << int(b);
        }
        VtModel vt;
        vt_feed(vt, out);
        EXPECT_EQ(vt.errors, "");
        // The codes were placed 64 to a row, but the model's rows are 80 cells wide. Code 0xC9 is
        // therefore found at 3 * 80 + 9 = 249.
        auto shown = [&vt](int code) { return vt.cells[(code / 64) * 80 + code % 64].ch; };
        EXPECT_EQ(shown(0xC9), c.corner);
        EXPECT_EQ(shown(0xCD), '-');
        EXPECT_EQ(shown(0x82), 'e'); // e acute
        EXPECT_EQ(shown('A'), 'A');
        EXPECT_EQ(shown(0x01), '@');
    }
}

// The rows a model of a columns x rows terminal shows, as text.
std::vector<std::string> model_rows(const std::string &bytes, int columns, int rows) {
    // The model starts empty, so the bytes given must draw the whole picture by themselves. Each
    // cell is cut to one char, which suits ASCII text only.
    VtModel vt(columns, rows);
    vt_feed(vt, bytes);
    EXPECT_EQ(vt.errors, "");
    std::vector<std::string> text(static_cast<size_t>(rows));
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            text[y] += static_cast<char>(vt.at(x, y).ch);
    return text;
}

TEST(Renderer, TooSmallTerminalShowsOnlyTheNoticeThenTheWholeScreen) {
    // One short dimension is enough: 79 x 30 lacks a column and 100 x 24 lacks a row.
    struct Case {
        int columns, rows;
        std::string notice; // as the terminal shows it, cut to its width
    } cases[] = {
        {60, 20, "Window 60 x 20, needs at least 80 x 25"},
        {79, 30, "Window 79 x 30, needs at least 80 x 25"},
        {100, 24, "Window 100 x 24, needs at least 80 x 25"},
        {20, 5, "Window 20 x 5, needs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        TextScreen s = busy_screen();
        std::string out;
        TerminalRenderer r = capture_renderer(out);
        r.least_columns = 80;
        r.least_rows = 25;
        EXPECT_FALSE(renderer_too_small(r)) << "80 x 25 is large enough";
        renderer_flush(r, s);
        // Dropping the first drawing leaves only what the resize causes, so the notice has to
        // blank the rest of the terminal itself.
        out.clear();
        renderer_resize(r, c.columns, c.rows);
        EXPECT_TRUE(renderer_too_small(r));
        renderer_flush(r, s);
        std::vector<std::string> rows = model_rows(out, c.columns, c.rows);
        // The notice is centred, rounding left and up. At 60 x 20 it has 38 characters, so it
        // starts at column (60 - 38) / 2 = 11 on row 19 / 2 = 9, counted from 0. At 20 x 5 the cut
        // text fills row 2.
        int left = (c.columns - static_cast<int>(c.notice.size())) / 2;
        for (int y = 0; y < c.rows; y++) {
            std::string expected(static_cast<size_t>(c.columns), ' ');
            if (y == (c.rows - 1) / 2)
                expected.replace(static_cast<size_t>(left), c.notice.size(), c.notice);
            EXPECT_EQ(rows[y], expected) << "row " << y + 1;
        }
        out.clear();
        EXPECT_EQ(renderer_flush(r, s), 0u) << "the notice is sent once";
        r.bell_pending = true;
        renderer_flush(r, s);
        EXPECT_EQ(out, "\a") << "the bell still rings";
        out.clear();
        // Exactly the least size is enough again. The notice has overwritten the picture, so
        // nothing sent earlier can be relied on and the whole screen must follow one erase.
        renderer_resize(r, 80, 25);
        EXPECT_FALSE(renderer_too_small(r));
        renderer_flush(r, s);
        VtModel vt;
        vt_feed(vt, out);
        EXPECT_EQ(vt.errors, "");
        EXPECT_EQ(vt.erases, 1) << "drawn whole";
        EXPECT_EQ(vt_compare(vt, s), "");
    }
}

// The renderer remembers what the terminal shows, so a second flush of the same screen finds no
// difference, and the cursor and attributes are not sent again either.
TEST(Renderer, UnchangedScreenSendsNothing) {
    TextScreen s = busy_screen();
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    out.clear();
    EXPECT_EQ(renderer_flush(r, s), 0u);
    EXPECT_EQ(out, "");
}

TEST(Renderer, OneChangedFieldSendsOnlyThatField) {
    TextScreen s = busy_screen();
    // The cursor stands far from the field, so the update must also bring it back.
    s.cursor_x = 0, s.cursor_y = 24;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    VtModel vt;
    vt_feed(vt, out);
    out.clear();
    const char *name = "Margaret Thistlewood-Abernathy"; // a 30-character field
    for (int i = 0; name[i]; i++)
        *text_screen_cell(s, 14 + i, 3) = TextCell{static_cast<uint8_t>(name[i]), 0x0B};
    size_t sent = renderer_flush(r, s);
    // The thirty characters need at least a byte each. The upper bound leaves room for moves,
    // attributes and hiding the cursor, but is far below the 2000 cells of a full redraw.
    EXPECT_LE(sent, 200u);
    EXPECT_GE(sent, 30u);
    // The model already holds the first drawing, so a cell wrongly left out of the update would
    // still show its old contents.
    vt_feed(vt, out);
    EXPECT_EQ(vt.errors, "");
    EXPECT_EQ(vt_compare(vt, s), "");
    EXPECT_EQ(out.substr(0, 6), "\x1b[?25l") << "the cursor is hidden while cells change";
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << "and shown again";
}

TEST(Renderer, RandomChangesKeepTheTerminalInStep) {
    TextScreen s = busy_screen();
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    // One model follows all 300 updates, so a wrong assumption about the terminal's position or
    // attribute carries over and shows in a later step.
    VtModel vt;
    Lcg rng{99};
    for (int step = 0; step < 300; step++) {
        // Gives 0 to 39 changes, so a step in which only the cursor differs can occur too.
        int changes = static_cast<int>(rng.next(40));
        for (int i = 0; i < changes; i++) {
            TextCell &c = *text_screen_cell(s, static_cast<int>(rng.next(80)),
                                            static_cast<int>(rng.next(25)));
            c.ch = static_cast<uint8_t>(rng.next(256));
            c.attr = static_cast<uint8_t>(rng.next(256));
        }
        text_screen_move_cursor(s, static_cast<int>(rng.next(80)), static_cast<int>(rng.next(25)));
        s.cursor_start = rng.next(5) == 0 ? 0x26 : (rng.next(2) ? 0 : 6);
        if (step == 150) s.blink = true; // a change of the blink meaning redraws everything
        out.clear();
        renderer_flush(r, s);
        vt_feed(vt, out);
        // ASSERT stops at the first bad step, since later ones would only repeat its damage.
        ASSERT_EQ(vt.errors, "") << "step " << step;
        ASSERT_EQ(vt_compare(vt, s), "") << "step " << step;
        bool visible = text_screen_cursor_visible(s);
        ASSERT_EQ(vt.cursor_visible, visible) << "step " << step;
        // Place and shape are compared only for a visible cursor; a hidden one may be left
        // wherever the last cell was written.
        if (visible) {
            ASSERT_EQ(vt.x, s.cursor_x) << "step " << step;
            ASSERT_EQ(vt.y, s.cursor_y) << "step " << step;
            // The model reports the shape by its DECSCUSR number: 1 is a block and 3 an underline.
            ASSERT_EQ(vt.cursor_shape, text_screen_cursor_block(s) ? 1 : 3) << "step " << step;
        }
    }
}

TEST(Renderer, NearbyChangesKeepTheTerminalInStep) {
    // Changes a few cells apart in a handful of attributes: the gaps between them are moved
    // over or rewritten, and only the parts of the attribute that change are sent.
    static const uint8_t ATTRS[] = {0x07, 0x0E, 0x0F, 0x1F, 0x70, 0x8C, 0x08, 0xCE};
    // Both runs are needed because 0x8C and 0xCE have bit 7 set, which means blinking in one and a
    // bright background in the other.
    for (bool blink : {false, true}) {
        TextScreen s = busy_screen();
        s.blink = blink;
        s.cursor_start = 0x26;
        std::string out;
        TerminalRenderer r = capture_renderer(out);
        VtModel vt;
        Lcg rng{blink ? 5u : 11u};
        for (int step = 0; step < 300; step++) {
            int y = static_cast<int>(rng.next(25));
            int x = static_cast<int>(rng.next(80));
            // Makes 1 to 12 changes from left to right on one row, and stops early at the right
            // edge.
            for (int i = static_cast<int>(rng.next(12)); i >= 0 && x < 80; i--) {
                TextCell &c = *text_screen_cell(s, x, y);
                c.ch = static_cast<uint8_t>(0x20 + rng.next(0xDF));
                c.attr = ATTRS[rng.next(8)];
                // A step of 1 to 7 leaves a gap of 0 to 6 unchanged cells, on both sides of the
                // length where moving becomes cheaper than rewriting.
                x += 1 + static_cast<int>(rng.next(7));
            }
            out.clear();
            renderer_flush(r, s);
            vt_feed(vt, out);
            ASSERT_EQ(vt.errors, "") << "step " << step;
            ASSERT_EQ(vt_compare(vt, s), "") << "step " << step;
        }
    }
}

// What a second flush sends after cells of a screen in attribute 0x07 (cursor hidden) change.
std::string update_after(const std::vector<std::pair<int, TextCell>> &changes, bool mono) {
    TextScreen s;
    s.cursor_start = 0x26;
    // The letters a to z fill the start of row 2, so a rewritten gap can be recognised: column 3
    // holds d.
    for (int x = 0; x < 26; x++)
        text_screen_cell(s, x, 2)->ch = static_cast<uint8_t>('a' + x);
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    r.mono = mono;
    renderer_flush(r, s);
    // The baseline drawing is dropped, and the returned text is the second flush alone.
    out.clear();
    for (const auto &[x, cell] : changes)
        *text_screen_cell(s, x, 2) = cell;
    renderer_flush(r, s);
    return out;
}

TEST(Renderer, UpdatesTakeTheShortestMovesAndAttributes) {
    struct Case {
        const char *what;
        // Each pair is a column of row 2 and its new cell. The pairs need not be in column order,
        // since they are all applied before the flush.
        std::vector<std::pair<int, TextCell>> changes;
        bool mono;
        const char *expected;
    };
    // Positions in the output count from 1, so column 2 of row 2 is 3;3. Rewriting the d between C
    // and E costs one byte, a move three. From column 2 to 10 seven cells lie between, and the
    // four bytes of a counted move are shorter. Monochrome attributes also take the shorter way:
    // 0x09 to 0x0F sends 24 to end the underline and keeps the intensity, while a reset would need
    // 0;1.
    const Case cases[] = {
        {"a one-cell gap is rewritten",
         {{2, {'C', 0x07}}, {4, {'E', 0x07}}},
         false,
         "\x1b[3;3HCdE"},
        {"a long gap is moved over",
         {{2, {'C', 0x07}}, {10, {'K', 0x07}}},
         false,
         "\x1b[3;3HC\x1b[7CK"},
        {"a glyph takes its UTF-8 bytes",
         {{2, {'C', 0x07}}, {4, {'E', 0x07}}, {3, {0xDB, 0x07}}},
         false,
         "\x1b[3;3HC\xe2\x96\x88"
         "E"},
        {"the first column needs no column number", {{0, {'A', 0x07}}}, false, "\x1b[3HA"},
        {"a foreground change alone", {{2, {'C', 0x0E}}}, false, "\x1b[3;3H\x1b[93mC"},
        {"a background change alone", {{2, {'C', 0x17}}}, false, "\x1b[3;3H\x1b[44mC"},
        {"and back",
         {{2, {'C', 0x1E}}, {3, {'D', 0x07}}},
         false,
         "\x1b[3;3H\x1b[93;44mC\x1b[37;40mD"},
        {"a gap in another attribute is moved over, one cell without a count",
         {{2, {'C', 0x70}}, {4, {'E', 0x70}}},
         false,
         "\x1b[3;3H\x1b[30;47mC\x1b[CE"},
        {"mono: intensity on", {{2, {'C', 0x0F}}}, true, "\x1b[3;3H\x1b[1mC"},
        {"mono: from intense to dim by a reset",
         {{2, {'C', 0x0F}}, {3, {'D', 0x08}}},
         true,
         "\x1b[3;3H\x1b[1mC\x1b[0;2mD"},
        {"mono: back to plain by a reset",
         {{2, {'C', 0x01}}, {3, {'D', 0x07}}},
         true,
         "\x1b[3;3H\x1b[4mC\x1b[0mD"},
        {"mono: underline off alone",
         {{2, {'C', 0x09}}, {3, {'D', 0x0F}}},
         true,
         "\x1b[3;3H\x1b[4;1mC\x1b[24mD"},
        {"mono: the same look needs nothing", {{2, {'C', 0x03}}}, true, "\x1b[3;3HC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(update_after(c.changes, c.mono), c.expected);
    }
}

// The first SGR sequence of a full redraw of a screen all in one attribute.
std::string sgr_of(uint8_t attr, bool blink, bool mono) {
    TextScreen s;
    // Filling the screen with x lets a plain reset be recognised by the x that follows it
    // directly.
    text_screen_clear(s, 'x', attr);
    s.blink = blink;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    r.mono = mono;
    renderer_flush(r, s);
    size_t from = out.find("\x1b[0;");
    size_t plain = out.find("\x1b[0mx");
    // The plain reset counts only if it comes before a longer sequence. One of the two must be
    // present, because substr throws when given npos as its start.
    if (plain != std::string::npos && (from == std::string::npos || plain < from)) return "\x1b[0m";
    size_t to = out.find('m', from);
    return out.substr(from, to + 1 - from);
}

// One attribute with the sequence expected for it in colour and in monochrome. The blink flag
// decides how bit 7 is read.
struct SgrCase {
    uint8_t attr;
    bool blink;
    const char *colour;
    const char *mono;
};

TEST(Renderer, AttributesAsColourAndMonochromeSgr) {
    // The attribute counts blue as 1 and red as 4, SGR the other way round. So 0x1A has background
    // 1, blue, sent as 44, and foreground 0x0A, bright green, sent as 92. Without blinking, 0xCE
    // turns bit 7 into the bright background 101; with it, the background is 41 and a 5 follows.
    // In monochrome most colours vanish, and reverse, underline, intensity and dimness stand in
    // for particular attributes.
    const SgrCase cases[] = {
        {0x07, false, "\x1b[0;37;40m", "\x1b[0m"},      // plain
        {0x0F, false, "\x1b[0;97;40m", "\x1b[0;1m"},    // intense
        {0x01, false, "\x1b[0;34;40m", "\x1b[0;4m"},    // underline on mono
        {0x09, false, "\x1b[0;94;40m", "\x1b[0;4;1m"},  // intense underline
        {0x70, false, "\x1b[0;30;47m", "\x1b[0;7m"},    // frame border: reverse
        {0x78, false, "\x1b[0;90;47m", "\x1b[0;7;1m"},  // reverse, intense
        {0x08, false, "\x1b[0;90;40m", "\x1b[0;2m"},    // dimmed labels, shadow
        {0x1A, false, "\x1b[0;92;44m", "\x1b[0;1m"},    // frame interior
        {0x03, false, "\x1b[0;36;40m", "\x1b[0m"},      // cyan
        {0x06, false, "\x1b[0;33;40m", "\x1b[0m"},      // brown
        {0x8C, true, "\x1b[0;91;40;5m", "\x1b[0;1;5m"}, // blinking red
        {0xCE, true, "\x1b[0;93;41;5m", "\x1b[0;1;5m"}, // blinking yellow on red
        {0xCE, false, "\x1b[0;93;101m", "\x1b[0;1m"},   // bit 7 as a bright background
        {0xF0, true, "\x1b[0;30;47;5m", "\x1b[0;7;5m"}, // reverse, blinking
    };
    for (const SgrCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.attr) << " blink " << c.blink);
        EXPECT_EQ(sgr_of(c.attr, c.blink, false), c.colour);
        EXPECT_EQ(sgr_of(c.attr, c.blink, true), c.mono);
    }
}

TEST(Renderer, CursorShapesByStyle) {
    // A start line of 6 asks for an underline and 0 for a block. Each style has its own sequence
    // for the two.
    struct Case {
        CursorStyle style;
        uint8_t start;
        const char *expected; // nullptr: no shape sequence at all
    } cases[] = {
        {CURSOR_STYLE_DECSCUSR, 6, "\x1b[3 q"}, {CURSOR_STYLE_DECSCUSR, 0, "\x1b[1 q"},
        {CURSOR_STYLE_LINUX, 6, "\x1b[?2c"},    {CURSOR_STYLE_LINUX, 0, "\x1b[?6c"},
        {CURSOR_STYLE_NONE, 0, nullptr},
    };
    for (const Case &c : cases) {
        TextScreen s;
        s.cursor_start = c.start;
        std::string out;
        TerminalRenderer r = capture_renderer(out);
        r.cursor_style = c.style;
        renderer_flush(r, s);
        if (c.expected) {
            EXPECT_NE(out.find(c.expected), std::string::npos) << c.style << " " << int(c.start);
        } else {
            EXPECT_EQ(out.find(" q"), std::string::npos);
            // The Linux shape sequence ends in c, and neither the blank screen nor the other
            // sequences contain that letter.
            EXPECT_EQ(out.find("c"), std::string::npos);
        }
        out.clear();
        renderer_flush(r, s);
        EXPECT_EQ(out, "") << "the shape is sent only when it changes";
    }
}

TEST(Renderer, HiddenCursorStaysHiddenAndMovesAlone) {
    TextScreen s;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    out.clear();
    // Column 9 of row 4 becomes 5;10 in the sequence, which counts from 1 and names the row first.
    // No cell changes, so the cursor need not be hidden for the move.
    text_screen_move_cursor(s, 9, 4);
    renderer_flush(r, s);
    EXPECT_EQ(out, "\x1b[5;10H") << "a cursor move alone is one short sequence";
    out.clear();
    s.cursor_start |= CURSOR_OFF_BIT;
    renderer_flush(r, s);
    EXPECT_EQ(out, "\x1b[?25l");
    out.clear();
    text_screen_cell(s, 0, 0)->ch = 'A';
    renderer_flush(r, s);
    // The text searched for is the common start of the show and hide sequences, so one search
    // rules out both.
    EXPECT_EQ(out.find("\x1b[?25"), std::string::npos) << "hidden already: no show, no hide";
}

TEST(Renderer, SmallerTerminalGetsOnlyWhatFits) {
    TextScreen s = busy_screen();     // 80 x 25
    s.cursor_x = 70, s.cursor_y = 22; // outside a 60 x 20 terminal
    std::string out;
    TerminalRenderer r = capture_renderer(out, 60, 20);
    renderer_flush(r, s);
    VtModel vt(60, 20);
    vt_feed(vt, out);
    EXPECT_EQ(vt.errors, "");
    EXPECT_EQ(vt_compare(vt, s), "");
    EXPECT_FALSE(vt.cursor_visible) << "a cursor outside the terminal is not shown";
}

TEST(Renderer, ResizeRedrawsEverything) {
    TextScreen s = busy_screen();
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    // The resize makes the renderer forget what it drew. The new model has not seen the first
    // drawing either, so this flush has to be complete.
    renderer_resize(r, 100, 30);
    out.clear();
    renderer_flush(r, s);
    VtModel vt(100, 30);
    vt_feed(vt, out);
    EXPECT_EQ(vt.erases, 1);
    EXPECT_EQ(vt_compare(vt, s), "");
}

TEST(Renderer, BellAndCursorReportGoOutOnce) {
    TextScreen s;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    renderer_flush(r, s);
    out.clear();
    // Both requests are flags that the flush sends and then clears. The screen itself is
    // unchanged, so the exact text also shows that they go out without a redraw, the bell first.
    r.bell_pending = true;
    r.cursor_report_pending = true;
    renderer_flush(r, s);
    EXPECT_EQ(out, "\a\x1b[6n");
    out.clear();
    renderer_flush(r, s);
    EXPECT_EQ(out, "");
}

TEST(Renderer, ParkSequenceGoesBelowTheLastDrawnLine) {
    TextScreen s;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    for (int x = 0; x < 12; x++)
        *text_screen_cell(s, x, 4) = TextCell{'D', 0x07}; // " Done: ..." on row 5
    renderer_flush(r, s);
    // Row 4 is the last one in use, which is row 5 for the terminal, so the parking place is row
    // 6. The sequence also resets the attributes, the cursor shape and the cursor's visibility.
    EXPECT_EQ(renderer_park_sequence(r), "\x1b[0m\x1b[6H\x1b[0 q\x1b[?25h");
    *text_screen_cell(s, 3, 24) = TextCell{'E', 0x07}; // something on the last row
    renderer_flush(r, s);
    // Nothing lies below row 25, so a line feed there scrolls the picture up to make a free line.
    EXPECT_EQ(renderer_park_sequence(r), "\x1b[0m\x1b[25H\r\n\x1b[0 q\x1b[?25h");
    r.cursor_style = CURSOR_STYLE_NONE;
    text_screen_clear(s, ' ', 0x03); // cleared: blanks in black background count as empty
    renderer_flush(r, s);
    // An empty screen parks on its first row, and without a cursor style no shape reset is sent.
    EXPECT_EQ(renderer_park_sequence(r), "\x1b[0m\x1b[1H\x1b[?25h");
}

TEST(Renderer, FlushIsDueAfterItsInterval) {
    TextScreen s;
    std::string out;
    TerminalRenderer r = capture_renderer(out);
    // The interval counts from the last flush, and 1000 seconds cannot have passed.
    r.flush_interval_ms = 1000000;
    renderer_flush(r, s);
    EXPECT_FALSE(renderer_flush_due(r));
    r.flush_interval_ms = -1;
    EXPECT_FALSE(renderer_flush_due(r)) << "never";
    // With an interval of 0 a flush is due at once.
    r.flush_interval_ms = 0;
    EXPECT_TRUE(renderer_flush_due(r));
}

TEST(Terminal, ColoursAndCursorStyleFollowTheEnvironment) {
    // NO_COLOR takes away the colours alone: xterm-256color keeps its cursor style in all three of
    // its cases.
    struct Case {
        const char *term;
        const char *no_color;
        bool colours;
        CursorStyle style;
    } cases[] = {
        {"xterm-256color", nullptr, true, CURSOR_STYLE_DECSCUSR},
        {"xterm-256color", "1", false, CURSOR_STYLE_DECSCUSR},
        {"xterm-256color", "", true, CURSOR_STYLE_DECSCUSR}, // an empty NO_COLOR does not count
        {"linux", nullptr, true, CURSOR_STYLE_LINUX},
        {"screen", nullptr, true, CURSOR_STYLE_NONE}, // its terminfo entry has no "Ss"
        {"dumb", nullptr, false, CURSOR_STYLE_NONE},
        {"vt100", nullptr, false, CURSOR_STYLE_NONE},
        {"vt220", nullptr, false, CURSOR_STYLE_NONE},
        {"xterm-mono", nullptr, false, CURSOR_STYLE_NONE},               // nor has this one
        {"no-such-terminal-kind", nullptr, true, CURSOR_STYLE_DECSCUSR}, // the ANSI defaults
        {nullptr, nullptr, false, CURSOR_STYLE_NONE},
    };
    for (const Case &c : cases) {
        ScopedEnv term("TERM", c.term);
        ScopedEnv no_color("NO_COLOR", c.no_color);
        SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") +
                     " NO_COLOR=" + (c.no_color ? c.no_color : "(unset)"));
        EXPECT_EQ(terminal_has_colours(), c.colours);
        EXPECT_EQ(terminal_cursor_style(), c.style);
    }
}

// ---------------------------------------------------------------------------------------------
// The terminal session, in a child process on a pseudo-terminal

// A screen with a line drawn, taken for the program and flushed.
int enter_and_draw(TextScreen &s, TerminalRenderer &r) {
    for (int x = 0; x < 10; x++)
        *text_screen_cell(s, x, 2) = TextCell{'#', 0x0E};
    // The parent cannot see an expectation fail inside the child, so each failed check returns its
    // own number, which becomes the exit code. 0 means that the caller may go on.
    if (!terminal_enter(r, s)) return 90;
    struct termios raw = {};
    tcgetattr(0, &raw);
    // Line editing, echo and the signal keys all have to be off while the program holds the
    // terminal.
    if (raw.c_lflag & (ICANON | ECHO | ISIG)) return 91;
    renderer_flush(r, s);
    return 0;
}

// One way for the program to end and what the parent should see of it: an exit code, or a signal
// when the code is -1.
struct WayOut {
    const char *name;
    std::function<void()> leave; // how the program goes
    int exit_code;               // -1: ends by signal
    int signal;
};

TEST(TerminalSession, ModesComeBackOnEveryWayOut) {
    // Only the first entry restores the terminal itself; the others rely on what terminal_enter
    // set up. SIGTERM is raised twice because the first one only sets the hang-up flag and the
    // second ends the program.
    const WayOut ways[] = {
        {"terminal_restore", [] { terminal_restore(); }, 0, 0},
        {"exit() without restoring", [] { std::exit(3); }, 3, 0},
        {"segmentation fault", [] { raise(SIGSEGV); }, -1, SIGSEGV},
        {"abort", [] { abort(); }, -1, SIGABRT},
        {"SIGINT", [] { raise(SIGINT); }, -1, SIGINT},
        {"SIGQUIT", [] { raise(SIGQUIT); }, -1, SIGQUIT},
        {"second SIGTERM", [] { raise(SIGTERM), raise(SIGTERM); }, -1, SIGTERM},
    };
    for (const WayOut &way : ways) {
        SCOPED_TRACE(way.name);
        PtyChild c = start_in_pty([&way] {
            TextScreen s;
            TerminalRenderer r;
            // A setup failure leaves here with 90 or 91, before the way out is tried.
            if (int rc = enter_and_draw(s, r)) return rc;
            way.leave();
            return 0;
        });
        ASSERT_GT(c.pid, 0);
        // A result of -1 stands for a child that did not end, which is kept apart from a wrong
        // exit.
        int status = wait_child(c);
        ASSERT_NE(status, -1) << "the child hung";
        if (way.exit_code >= 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), way.exit_code);
        } else {
            // Under the sanitizers a fault may be reported and end with an exit code instead.
            EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), way.signal);
            }
        }
        EXPECT_TRUE(modes_restored(c));
        EXPECT_NE(c.output.find("##########"), std::string::npos);
        // The line was drawn on row 2, the terminal's third, so the cursor has to be parked on the
        // fourth.
        EXPECT_NE(c.output.rfind("\x1b[4H"), std::string::npos) << "parked below row 3";
        EXPECT_GT(c.output.rfind("\x1b[?25h"), c.output.find("##########"))
            << "the cursor is shown again at the end";
        close_child(c);
    }
}

TEST(TerminalSession, HangUpWakesABlockedWaitAndIsFlagged) {
    PtyChild c = start_in_pty([] {
        TextScreen s;
        TerminalRenderer r;
        if (int rc = enter_and_draw(s, r)) return rc;
        if (terminal_hangup_pending()) return 92;
        // READY is written from within the wait helper, and the parent sends the signal only after
        // reading it. Without this exchange SIGTERM could come before the child is prepared to
        // wait.
        bool interrupted = wait_interrupted_by(SIGTERM, [] { (void)!write(1, "READY", 5); });
        bool flagged = terminal_hangup_pending();
        terminal_restore();
        // 42 needs both: the wait was broken off and the flag was set. Either one missing gives
        // 93.
        return interrupted && flagged ? 42 : 93;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c, "READY", [&c] { kill(c.pid, SIGTERM); });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_TRUE(modes_restored(c));
    close_child(c);
}

TEST(TerminalSession, WindowSizeChangeIsReported) {
    PtyChild c = start_in_pty([] {
        TextScreen s;
        TerminalRenderer r;
        if (int rc = enter_and_draw(s, r)) return rc;
        int columns = 0, rows = 0;
        // The size before the change is checked too, so that 100 x 30 later can only come from the
        // resize.
        if (!terminal_query_size(&columns, &rows) || columns != 80 || rows != 25) return 94;
        bool interrupted = wait_interrupted_by(SIGWINCH, [] { (void)!write(1, "READY", 5); });
        // Taking the notice clears it, so the second call has to return false.
        bool resized = terminal_take_resize() && !terminal_take_resize();
        terminal_query_size(&columns, &rows);
        terminal_restore();
        return interrupted && resized && columns == 100 && rows == 30 ? 43 : 95;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c, "READY", [&c] {
        struct winsize ws = {};
        ws.ws_col = 100, ws.ws_row = 30;
        // Setting the size on the master side makes the kernel send SIGWINCH to the foreground
        // process group of the terminal.
        ioctl(c.master, TIOCSWINSZ, &ws);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 43);
    close_child(c);
}

// With the break guard armed, giving the terminal back and taking it again (around a child
// program) leaves SIGINT and SIGQUIT ignored; released, the old dispositions come back.
TEST(TerminalSession, BreakGuardHoldsAcrossSuspendAndReentry) {
    PtyChild c = start_in_pty([] {
        auto ignored = [](int sig) {
            struct sigaction now = {};
            // A null new action leaves the disposition alone and only reads it.
            sigaction(sig, nullptr, &now);
            return now.sa_handler == SIG_IGN;
        };
        TextScreen s;
        TerminalRenderer r;
        if (int rc = enter_and_draw(s, r)) return rc;
        break_guard_arm();
        terminal_suspend();
        if (!ignored(SIGINT) || !ignored(SIGQUIT)) return 80;
        if (!terminal_enter(r, s)) return 81;
        if (!ignored(SIGINT) || !ignored(SIGQUIT)) return 82;
        // This would end the child if the signal were not ignored, and the parent would then see a
        // death by signal and not code 47.
        raise(SIGINT);
        break_guard_release();
        terminal_restore();
        // Ignoring must end with the release and not outlive the session.
        if (ignored(SIGINT)) return 83;
        return 47;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 47);
    close_child(c);
}

TEST(TerminalSession, SuspendGivesTheModesBackUntilTakenAgain) {
    PtyChild c = start_in_pty([] {
        TextScreen s;
        TerminalRenderer r;
        if (int rc = enter_and_draw(s, r)) return rc;
        terminal_suspend();
        struct termios mode = {};
        tcgetattr(0, &mode);
        // After a suspend the shell's modes are back and the session is not entered, yet the
        // terminal can still be taken again.
        if (!(mode.c_lflag & ICANON) || terminal_entered() || !terminal_available()) return 96;
        if (!terminal_enter(r, s) || !terminal_entered()) return 97;
        tcgetattr(0, &mode);
        if (mode.c_lflag & ICANON) return 98;
        renderer_flush(r, s); // taken again: everything is drawn afresh
        terminal_restore();
        // terminal_restore is final where terminal_suspend is not: from here on, entering has to
        // fail.
        if (terminal_available() || terminal_enter(r, s))
            return 99; // after the end the terminal stays the shell's
        return 44;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 44);
    EXPECT_TRUE(modes_restored(c));
    // Two erases in the output show that the second entry drew the whole screen again, since a
    // child program may have written over it in between.
    size_t first = c.output.find("\x1b[2J");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(c.output.find("\x1b[2J", first + 1), std::string::npos);
    close_child(c);
}

TEST(TerminalSession, NotATerminal) {
    PtyChild c = start_in_pty([] {
        int null = open("/dev/null", O_RDWR);
        // Only standard input is replaced and the output is still the pseudo-terminal, so input
        // that is no terminal is enough for a refusal.
        dup2(null, 0);
        TextScreen s;
        TerminalRenderer r;
        return !terminal_available() && !terminal_enter(r, s) ? 45 : 100;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 45);
    close_child(c);
}

} // namespace
