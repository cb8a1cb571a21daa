/*
 * Keeps the screen as one array of cells, row after row, with (x, y) at y * columns + x. Resizing
 * replaces the array, so cell pointers taken earlier no longer hold. Lookups outside the screen
 * give -1 or nullptr, while cursor positions are clamped.
 */
#include "platform/text_screen.h"

#include <algorithm>

void text_screen_resize(TextScreen &s, int columns, int rows) {
    columns = std::max(columns, TEXT_SCREEN_MIN_COLUMNS);
    rows = std::max(rows, TEXT_SCREEN_MIN_ROWS);
    if (columns == s.columns && rows == s.rows) return;
    std::vector<TextCell> cells(static_cast<size_t>(columns) * rows);
    int keep_x = std::min(columns, s.columns);
    int keep_y = std::min(rows, s.rows);
    // The width sets where a row starts, so rows are copied singly: from 80 to 100 columns, row 1
    // moves from index 80 to 100.
    for (int y = 0; y < keep_y; y++)
        std::copy_n(s.cells.begin() + y * s.columns, keep_x, cells.begin() + y * columns);
    s.cells.swap(cells);
    s.columns = columns;
    s.rows = rows;
    text_screen_move_cursor(s, s.cursor_x, s.cursor_y);
}

int text_screen_index(const TextScreen &s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.columns || y >= s.rows) return -1;
    return y * s.columns + x;
}

TextCell *text_screen_cell(TextScreen &s, int x, int y) {
    int i = text_screen_index(s, x, y);
    return i < 0 ? nullptr : &s.cells[i];
}

const TextCell *text_screen_cell(const TextScreen &s, int x, int y) {
    int i = text_screen_index(s, x, y);
    return i < 0 ? nullptr : &s.cells[i];
}

void text_screen_fill(TextScreen &s, int first, int count, uint8_t ch, uint8_t attr) {
    int total = static_cast<int>(s.cells.size());
    if (first < 0 || first >= total || count <= 0) return;
    // Clipping count first keeps the sum from overflowing: first 1990, count 50 of 2000 cells ends
    // at 2000.
    int end = first + std::min(count, total - first);
    for (int i = first; i < end; i++)
        s.cells[i] = TextCell{ch, attr};
}

void text_screen_clear(TextScreen &s, uint8_t ch, uint8_t attr) {
    std::fill(s.cells.begin(), s.cells.end(), TextCell{ch, attr});
}

void text_screen_scroll_up(TextScreen &s, uint8_t attr) {
    // The ranges overlap; copying forwards works because the destination lies before the source.
    std::copy(s.cells.begin() + s.columns, s.cells.end(), s.cells.begin());
    std::fill(s.cells.end() - s.columns, s.cells.end(), TextCell{' ', attr});
}

void text_screen_move_cursor(TextScreen &s, int x, int y) {
    s.cursor_x = std::clamp(x, 0, s.columns - 1);
    s.cursor_y = std::clamp(y, 0, s.rows - 1);
}

bool text_screen_cursor_visible(const TextScreen &s) {
    // A start line past the end line also hides the cursor, as with 7 and 6.
    return (s.cursor_start & CURSOR_OFF_BIT) == 0 && (s.cursor_start & 0x1F) <= s.cursor_end;
}

bool text_screen_cursor_block(const TextScreen &s) {
    return (s.cursor_start & 0x1F) < 4;
}
