/*
 * Checks byte counts for turning one text screen into another, and the table of SGR sequence
 * lengths those counts draw on. Most of the screen cases start from the same page of letters,
 * apply a few cell changes to a copy and compare render_floor_bytes with a sum worked out by hand
 * from the escape sequences. The last test reads the table directly, for the colour, blink and
 * mono variants.
 */
#include "render_floor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A screen of letters in attribute 0x07, and the same with cells of row 3 changed.
struct Change {
    int x;
    uint8_t ch;
    uint8_t attr;
};

TextScreen letters() {
    TextScreen s;
    // The letters run with the column, and each is one byte on the wire, so rewriting an unchanged
    // gap costs one byte per cell.
    for (int y = 0; y < s.rows; y++)
        for (int x = 0; x < s.columns; x++)
            *text_screen_cell(s, x, y) = TextCell{static_cast<uint8_t>('a' + x % 26), 0x07};
    return s;
}

// Rows and columns count from 0 here and from 1 in the escape sequences: row 2, x 4 is addressed
// as ESC[3;5H.
size_t floor_of(const std::vector<Change> &changes, const SgrFloor &sgr, int row = 2) {
    TextScreen before = letters(), after = before;
    for (const Change &c : changes)
        *text_screen_cell(after, c.x, row) = TextCell{c.ch, c.attr};
    return render_floor_bytes(before, after, sgr);
}

TEST(RenderFloor, CraftedRows) {
    SgrFloor colour = make_sgr_floor(false, false);
    struct Case {
        const char *what;
        std::vector<Change> changes;
        // The sums list position, glyphs and colour changes in bytes. A ten-cell gap shows the
        // choice made: ESC[10C is 5 bytes, rewriting ten letters would be 10.
        size_t expected;
    };
    const Case cases[] = {
        {"nothing changed", {}, 0},
        {"one cell: ESC[3;5H and the glyph", {{4, 'X', 0x07}}, 6 + 1},
        {"first column: ESC[3H", {{0, 'X', 0x07}}, 4 + 1},
        {"past column 9: ESC[3;12H", {{11, 'X', 0x07}}, 7 + 1},
        {"a one-cell gap is rewritten (1 byte, not ESC[C)",
         {{4, 'X', 0x07}, {6, 'Y', 0x07}},
         6 + 1 + 1 + 1},
        {"a ten-cell gap is moved over by ESC[10C",
         {{4, 'X', 0x07}, {15, 'Y', 0x07}},
         6 + 1 + 5 + 1},
        {"neighbours need no move", {{4, 'X', 0x07}, {5, 'Y', 0x07}}, 6 + 2},
        {"a glyph of three bytes", {{4, 0xDB, 0x07}}, 6 + 3},
        {"the first attribute is free", {{4, 'X', 0x1E}}, 6 + 1},
        {"a foreground change: ESC[93m", {{4, 'X', 0x07}, {5, 'Y', 0x0E}}, 6 + 2 + 5},
        {"both colours: ESC[93;44m", {{4, 'X', 0x07}, {5, 'Y', 0x1E}}, 6 + 2 + 8},
        {"a bright background: ESC[100m", {{4, 'X', 0x07}, {5, 'Y', 0x87}}, 6 + 2 + 6},
        {"a gap in another attribute: ESC[C beats ESC[37m d ESC[93m",
         {{4, 'X', 0x0E}, {6, 'Y', 0x0E}},
         6 + 1 + 3 + 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floor_of(c.changes, colour), c.expected) << c.what;
}

TEST(RenderFloor, EachRowWithChangesHasItsOwnPosition) {
    SgrFloor colour = make_sgr_floor(false, false);
    TextScreen before = letters(), after = before;
    text_screen_cell(after, 4, 2)->ch = 'X';    // row 3: ESC[3;5H X
    text_screen_cell(after, 0, 9)->attr = 0x70; // row 10: ESC[10H ESC[30;47m a,
    text_screen_cell(after, 4, 9)->ch = 'X';    // ESC[37;40m bcd (beats ESC[3C ESC[37;40m) X
    // The total is 7 + 14 + 11 + 1 = 33. Row 3 sets attribute 0x07 for free, and row 10 starts
    // from it, so its 0x70 costs the full 8 bytes.
    EXPECT_EQ(render_floor_bytes(before, after, colour), (6 + 1) + (5 + 8 + 1) + (8 + 3) + 1);
}

TEST(RenderFloor, ShortestSgrSequences) {
    SgrFloor colour = make_sgr_floor(false, false);
    // With blink on, the top attribute bit costs an ESC[5m instead of selecting a bright
    // background.
    SgrFloor blink = make_sgr_floor(false, true);
    SgrFloor mono = make_sgr_floor(true, false);
    struct Case {
        const char *what;
        const SgrFloor &sgr;
        uint8_t from, to;
        size_t expected;
    };
    const Case cases[] = {
        {"the same attribute", colour, 0x1E, 0x1E, 0},
        {"foreground alone, ESC[93m", colour, 0x07, 0x0E, 5},
        {"background alone, ESC[44m", colour, 0x07, 0x17, 5},
        {"blink on, ESC[5m", blink, 0x07, 0x87, 4},
        {"blink off, ESC[25m", blink, 0x87, 0x07, 5},
        {"blink off and both colours, ESC[0;37;44m beats ESC[25;37;44m", blink, 0x8E, 0x17, 10},
        {"mono: the same look", mono, 0x07, 0x03, 0},
        {"mono: bold, ESC[1m", mono, 0x07, 0x0F, 4},
        {"mono: bold to dim, ESC[0;2m", mono, 0x0F, 0x08, 6},
        {"mono: back to plain, ESC[0m", mono, 0x70, 0x07, 4},
        {"mono: underline off, ESC[24m", mono, 0x09, 0x0F, 5},
    };
    // The table is flat, with 256 targets for each source attribute: 0x07 to 0x0E is entry 7 * 256
    // + 14 = 1806.
    for (const Case &c : cases)
        EXPECT_EQ(c.sgr.cost[c.from * 256u + c.to], c.expected) << c.what;
}

} // namespace
