/*
 * Pins down the text screen as one flat array of character and attribute cells, stored row after
 * row, with a cursor that is kept inside it. Column and row are turned into an index into that
 * array, which is why fills can pass from one row into the next. Positions outside give null or -1
 * instead of a neighbouring cell.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

namespace {

TEST(TextScreen, StartsAsABlank80By25Screen) {
    TextScreen s;
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.rows, 25);
    // An assertion that ends the test, since the read of cell 1999 below would be out of bounds in
    // a smaller array.
    ASSERT_EQ(s.cells.size(), 2000u);
    EXPECT_EQ(s.cells[1999], (TextCell{' ', 0x07}));
    EXPECT_TRUE(text_screen_cursor_visible(s));
    EXPECT_FALSE(text_screen_cursor_block(s));
}

TEST(TextScreen, ResizeKeepsWhatFitsAndNeverGoesBelow80By25) {
    TextScreen s;
    *text_screen_cell(s, 79, 24) = TextCell{'Z', 0x1E};
    *text_screen_cell(s, 3, 2) = TextCell{'A', 0x70};
    text_screen_move_cursor(s, 79, 24);
    // Cell (3, 2) is index 163 at 80 columns but 267 at 132, so the cells have to be moved by row
    // and column; merely growing the array would misplace them.
    text_screen_resize(s, 132, 43);
    EXPECT_EQ(s.columns, 132);
    EXPECT_EQ(s.rows, 43);
    EXPECT_EQ(*text_screen_cell(s, 79, 24), (TextCell{'Z', 0x1E}));
    EXPECT_EQ(*text_screen_cell(s, 3, 2), (TextCell{'A', 0x70}));
    EXPECT_EQ(*text_screen_cell(s, 131, 42), (TextCell{' ', 0x07}));
    // Position (120, 40) is valid at 132 x 43 but not at 80 x 25, so the next resize has to pull
    // the cursor back on both axes.
    text_screen_move_cursor(s, 120, 40);
    text_screen_resize(s, 40, 10); // a tiny terminal: the screen stays 80 x 25
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(*text_screen_cell(s, 79, 24), (TextCell{'Z', 0x1E}));
    EXPECT_EQ(s.cursor_x, 79) << "the cursor is kept inside";
    EXPECT_EQ(s.cursor_y, 24);
}

TEST(TextScreen, CellsOutsideAreNull) {
    TextScreen s;
    EXPECT_EQ(text_screen_cell(s, 80, 0), nullptr);
    EXPECT_EQ(text_screen_cell(s, 0, 25), nullptr);
    EXPECT_EQ(text_screen_cell(s, -1, 0), nullptr);
    EXPECT_EQ(text_screen_index(s, 5, 1), 85);
    EXPECT_EQ(text_screen_index(s, 0, -1), -1);
}

TEST(TextScreen, FillRunsOnAcrossRowsAndStopsAtTheEnd) {
    TextScreen s;
    // Four cells from index 78 are 78 to 81: the last two of row 0 and the first two of row 1.
    // Cell 82 must stay blank.
    text_screen_fill(s, text_screen_index(s, 78, 0), 4, '#', 0x0E);
    EXPECT_EQ(text_screen_cell(s, 78, 0)->ch, '#');
    EXPECT_EQ(text_screen_cell(s, 79, 0)->ch, '#');
    EXPECT_EQ(text_screen_cell(s, 0, 1)->ch, '#');
    EXPECT_EQ(text_screen_cell(s, 1, 1)->ch, '#');
    EXPECT_EQ(text_screen_cell(s, 2, 1)->ch, ' ');
    text_screen_fill(s, 1995, 100, '*', 0x07); // runs off the end: cut there
    EXPECT_EQ(s.cells[1999].ch, '*');
    EXPECT_EQ(s.cells.size(), 2000u);
    // A start outside 0 to 1999 writes nothing at all. The run from -1 is not trimmed to its cells
    // 0 to 3, unlike the run above that was cut at the end.
    text_screen_fill(s, -1, 5, '!', 0x07);
    text_screen_fill(s, 2000, 5, '!', 0x07);
    for (const TextCell &c : s.cells)
        EXPECT_NE(c.ch, '!');
}

TEST(TextScreen, ScrollMovesRowsUpAndBlanksTheLast) {
    TextScreen s;
    // Rows 0 to 24 are marked A to Y, so after one scroll row 0 shows the B of row 1 and row 23
    // the Y of row 24.
    for (int y = 0; y < 25; y++)
        text_screen_cell(s, 0, y)->ch = static_cast<uint8_t>('A' + y);
    text_screen_scroll_up(s, 0x03);
    EXPECT_EQ(text_screen_cell(s, 0, 0)->ch, 'B');
    EXPECT_EQ(text_screen_cell(s, 0, 23)->ch, 'Y');
    EXPECT_EQ(*text_screen_cell(s, 0, 24), (TextCell{' ', 0x03}));
    EXPECT_EQ(*text_screen_cell(s, 79, 24), (TextCell{' ', 0x03}));
}

TEST(TextScreen, CursorShapeFromScanLines) {
    const struct {
        uint8_t start, end;
        bool visible, block;
    } cases[] = {
        {6, 7, true, false},                           // the normal underline
        {0, 7, true, true},                            // the full block
        {0x26, 7, false, false},                       // the cursor-off bit
        {0x20, 7, false, true},  {7, 6, false, false}, // start after end shows nothing
    };
    for (const auto &c : cases) {
        TextScreen s;
        s.cursor_start = c.start;
        s.cursor_end = c.end;
        EXPECT_EQ(text_screen_cursor_visible(s), c.visible) << int(c.start) << ".." << int(c.end);
        // The block value counts only for a visible cursor, so the block entries of the hidden
        // cases are never compared.
        if (c.visible) {
            EXPECT_EQ(text_screen_cursor_block(s), c.block);
        }
    }
}

TEST(TextScreen, CursorMovesAreClamped) {
    TextScreen s;
    text_screen_move_cursor(s, 200, -3);
    EXPECT_EQ(s.cursor_x, 79);
    EXPECT_EQ(s.cursor_y, 0);
}

} // namespace
