#include "console/screen_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formatted text of image_printf is cut to this many characters.
constexpr int IMAGE_TEXT_LIMIT = 199;
constexpr int IMAGE_CELLS = IMAGE_COLUMNS * IMAGE_ROWS;

// Attributes of the label highlighting.
constexpr uint8_t ATTR_HOT_SELECTED = 0x0E;
constexpr uint8_t ATTR_PAREN_SELECTED = 0x02;
constexpr uint8_t ATTR_HOT_OTHER = 0x03;
constexpr uint8_t ATTR_PAREN_OTHER = 0x08;

const SectionLabelArea section_label_areas[6] = {
    {66, 17, 79, 24, "?@*C0"},               // the command box at the lower right
    {1, 1, 79, 10, "LGVFBN#SPCHAUKD12345T"}, // screen section 1
    {1, 10, 79, 17, "MCVOFDNSPIEAX"},        // screen section 2
    {1, 17, 42, 24, "OAGTIULNBWS1HQKMCD"},   // screen section 3
    {42, 17, 66, 24, "TUEADS"},              // screen section 4
    {1, 10, 79, 17, "MCV6FDN7S8IEAX"},       // screen section 5, the area of section 2
};

// clang-format off
const GraphicsTableBlock graphics_table_block = {
    {'[', '2', '5', '6', ' ', 'B', 'Y', 'T', 'E', ' ', 'A', 'S', 'C', 'I', 'I', ' ',
     'L', 'O', 'O', 'K', 'U', 'P', ' ', 'T', 'A', 'B', 'L', 'E', ']', ':'},
    {
    ' ',  0x01, 0x02, ' ',  0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, ' ',  0x0C, 0x0D, ' ',  ' ',  // 00
    ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  // 10
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, // 20
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, // 30
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, // 40
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, // 50
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, // 60
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, ' ',  // 70
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, // 80
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, // 90
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, '/',  '\\', 0xAB, 0xAC, 0xAD, '<',  '>',  // A0
    '=',  '!',  '*',  '|',  '+',  '+',  '+',  '\\', '\\', '+',  '|',  '\\', '/',  '/',  '/',  '\\', // B0
    '\\', '+',  '+',  '+',  '-',  '+',  '+',  '+',  '\\', '/',  '+',  '+',  '+',  '-',  '+',  '+',  // C0
    '+',  '+',  '+',  '\\', '\\', '/',  '/',  '+',  '+',  '/',  '/',  '#',  '_',  '[',  ']',  '~',  // D0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, // E0
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, '%',  0xFF, // F0
    },
};
// clang-format on
const uint8_t (&graphics_table)[256] = graphics_table_block.table;

// Cell index of (column, row) in an image, or -1 outside it. The image is one run of cells, so
// a column past 80 lands on the following row, as it did in screen memory.
static int image_index(int column, int row) {
    if (column < 1 || row < 1 || column > IMAGE_CELLS || row > IMAGE_ROWS) return -1;
    int i = (row - 1) * IMAGE_COLUMNS + (column - 1);
    return i < IMAGE_CELLS ? i : -1;
}

int image_printf(int column, int row, ScreenImage *image, const char *format, ...) {
    if (!image) return 0;
    char text[IMAGE_TEXT_LIMIT + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int first = image_index(column, row);
    if (n <= 0 || first < 0) return 0;
    int length = n < IMAGE_TEXT_LIMIT ? n : IMAGE_TEXT_LIMIT;
    if (length > IMAGE_CELLS - first) length = IMAGE_CELLS - first; // the image ends here
    for (int i = 0; i < length; i++)
        image->cells[(first + i) * 2] = static_cast<uint8_t>(text[i]);
    return length;
}

void image_paint(int column, int row, uint8_t attribute, int count, ScreenImage *image) {
    int first = image_index(column, row);
    if (!image || first < 0 || count <= 0) return;
    int end = first + count < IMAGE_CELLS ? first + count : IMAGE_CELLS;
    for (int i = first; i < end; i++)
        image->cells[i * 2 + 1] = attribute;
}

// True when the character may be part of a label's word.
static bool label_char(uint8_t ch) {
    return ch >= 0x21 && ch <= 0x7A;
}

// Gives attr to the cells left of index i, walking left while the cells are label characters.
static void recolour_leftwards(ScreenImage &image, int i, uint8_t attr) {
    while (i > 0 && label_char(image.cells[i * 2])) {
        image.cells[(i - 1) * 2 + 1] = attr;
        i--;
    }
}

// True when (column, row) lies strictly inside the area.
static bool inside(const SectionLabelArea &area, int column, int row) {
    return area.left < column && column < area.right && area.top < row && row < area.bottom;
}

// Colours the label whose ')' is at cell index i.
static void highlight_label(int selected, ScreenImage &image, int i) {
    int column = i % IMAGE_COLUMNS + 1;
    int row = i / IMAGE_COLUMNS + 1;
    uint8_t hot = image.cells[(i - 1) * 2];
    for (int entry = selected <= 6 ? 1 : 0; entry < 6; entry++) {
        const SectionLabelArea &area = section_label_areas[entry];
        if (hot == 0 || !inside(area, column, row) || !std::strchr(area.letters, hot)) continue;
        uint8_t hot_attr = image.cells[(i - 1) * 2 + 1];
        if (entry == selected && (hot_attr == ATTR_HOT_SELECTED || hot_attr == ATTR_HOT_OTHER)) {
            recolour_leftwards(image, i, ATTR_HOT_SELECTED);
            image.cells[i * 2 + 1] = ATTR_PAREN_SELECTED;
            return;
        }
        if (hot_attr == ATTR_HOT_SELECTED) {
            recolour_leftwards(image, i, ATTR_HOT_OTHER);
            image.cells[i * 2 + 1] = ATTR_PAREN_OTHER;
        }
    }
}

void highlight_labels(int selected, ScreenImage *image) {
    if (!image) return;
    for (int i = 1; i < IMAGE_CELLS; i++)
        if (image->cells[i * 2] == ')') highlight_label(selected, *image, i);
}
