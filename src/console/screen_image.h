#pragma once
// A full screen composed in memory: 25 rows of 80 cells, each cell the character (code page
// 437) then its attribute (bits 0-3 foreground, 4-6 background, 7 blink). Columns and rows are
// 1-based; the cell of (c, r) starts at byte (r - 1) * 160 + (c - 1) * 2.

#include <cstdint>

constexpr int IMAGE_COLUMNS = 80;
constexpr int IMAGE_ROWS = 25;
constexpr int STATUS_ROW = 25;

struct ScreenImage {
    uint8_t cells[IMAGE_ROWS * IMAGE_COLUMNS * 2];
};
static_assert(sizeof(ScreenImage) == 4000);

// Formats (printf rules, at most 199 characters) into the image from (column, row) on, leaving
// attributes alone; text past column 80 continues on the next row. Returns the characters
// written, 0 for a null image.
int image_printf(int column, int row, ScreenImage *image, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Sets the attribute of count cells from (column, row) on; a run may continue on the next row.
// (The live screen, video_memory, takes the form with the Program in screen_output.h.)
void image_paint(int column, int row, uint8_t attribute, int count, ScreenImage *image);

// The character and attribute of a cell.
inline uint8_t image_char(const ScreenImage &image, int column, int row) {
    return image.cells[(row - 1) * 160 + (column - 1) * 2];
}
inline uint8_t image_attr(const ScreenImage &image, int column, int row) {
    return image.cells[(row - 1) * 160 + (column - 1) * 2 + 1];
}

// One area of the label highlighting: a rectangle (1-based, inclusive edges) and the hot
// letters of the labels inside it. A label is a hot letter followed by ')'.
struct SectionLabelArea {
    uint8_t left, top, right, bottom;
    const char *letters;
};

// The areas in search order: 0 the command box, 1 to 4 the screen sections, 5 screen section 5
// (the same area as section 2).
extern const SectionLabelArea section_label_areas[6];

// Value of highlight_labels' selected for "no section": every label is dimmed.
constexpr int NO_SECTION = 8;

// Colours the labels of the image by screen section: selected (1-5) lit, the others dimmed.
void highlight_labels(int selected, ScreenImage *image);

// The graphics-to-ASCII conversion, kept in initialised data behind its label text as the
// original program's data held it: label "[256 BYTE ASCII LOOKUP TABLE]:" then 256 bytes.
struct GraphicsTableBlock {
    char label[30];
    uint8_t table[256];
};
extern const GraphicsTableBlock graphics_table_block;
// The 256 bytes, indexed by character code.
extern const uint8_t (&graphics_table)[256];
