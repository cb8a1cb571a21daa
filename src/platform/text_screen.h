#pragma once
// The emulated PC text screen: a grid of character/attribute cells with a cursor, the state
// the video BIOS and the screen memory held on a PC. It never touches the terminal; the
// renderer (terminal.h) mirrors it. Coordinates here are 0-based (x = column - 1, y = row - 1).

#include <cstdint>
#include <vector>

constexpr int TEXT_SCREEN_MIN_COLUMNS = 80;
constexpr int TEXT_SCREEN_MIN_ROWS = 25;

// Bit of cursor_start that switches the cursor off, as in the BIOS cursor-shape word.
constexpr uint8_t CURSOR_OFF_BIT = 0x20;

// One cell: a code page 437 character and its attribute (bits 0-3 foreground, 4-6
// background, 7 blink or bright background).
struct TextCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const TextCell &other) const = default;
};

// The ANSI colour number (0-7) of a PC colour, and the PC colour of an ANSI one: the PC counts
// the bits blue, green, red, ANSI red, green, blue, so the mapping is its own inverse.
inline int pc_ansi_colour(int colour) {
    static constexpr int SWAPPED[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return SWAPPED[colour & 7];
}

struct TextScreen {
    int columns = TEXT_SCREEN_MIN_COLUMNS; // cells per row, at least 80
    int rows = TEXT_SCREEN_MIN_ROWS;       // rows, at least 25
    std::vector<TextCell> cells =
        std::vector<TextCell>(TEXT_SCREEN_MIN_COLUMNS * TEXT_SCREEN_MIN_ROWS); // row after row
    int cursor_x = 0;         // cursor column, 0-based
    int cursor_y = 0;         // cursor row, 0-based
    uint8_t cursor_start = 6; // first scan line of the cursor; CURSOR_OFF_BIT hides it
    uint8_t cursor_end = 7;   // last scan line of the cursor
    bool blink = false;       // attribute bit 7 means blink; otherwise a bright background
};

// Changes the size (never below 80 x 25), keeping the cells that still fit; new cells are
// blanks of attribute 0x07 and the cursor is kept inside.
void text_screen_resize(TextScreen &s, int columns, int rows);

// The cell at (x, y), or nullptr outside the screen.
TextCell *text_screen_cell(TextScreen &s, int x, int y);
const TextCell *text_screen_cell(const TextScreen &s, int x, int y);

// Index of (x, y) in cells, or -1 outside the screen.
int text_screen_index(const TextScreen &s, int x, int y);

// Sets count cells from linear index first on to ch/attr (a run continues on the next row and
// stops at the end of the screen).
void text_screen_fill(TextScreen &s, int first, int count, uint8_t ch, uint8_t attr);

// Fills the whole screen.
void text_screen_clear(TextScreen &s, uint8_t ch, uint8_t attr);

// Moves every row up by one; the new last row is blanks of attr.
void text_screen_scroll_up(TextScreen &s, uint8_t attr);

// Places the cursor, clamped to the screen.
void text_screen_move_cursor(TextScreen &s, int x, int y);

// True when the cursor shape shows a cursor.
bool text_screen_cursor_visible(const TextScreen &s);

// True when the cursor shape covers most of the cell (a block rather than an underline).
bool text_screen_cursor_block(const TextScreen &s);
