/*
 * Checks the 80 x 25 image held in memory: formatted text, painted attributes, the table that
 * turns graphics codes into plain characters, and the colouring of section labels. A cell is two
 * bytes, character then attribute, and positions count from 1, so cell (c, r) starts at byte ((r -
 * 1) * 80 + c - 1) * 2. The drawing tests start from blank_image; image_printf changes characters
 * and image_paint changes attributes, so a label needs both calls before highlight_labels can find
 * and recolour it.
 */
#include "console/screen_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// An image of blanks in attribute 0x07.
ScreenImage blank_image() {
    ScreenImage image;
    // 80 x 25 gives 2000 cells, 4000 bytes.
    for (int i = 0; i < 2000; i++) {
        image.cells[i * 2] = ' ';
        image.cells[i * 2 + 1] = 0x07;
    }
    return image;
}

// Reads along the linear cell order, so a run past column 80 goes on in the next row. There is no
// bounds check: the run must end inside the image.
std::string chars(const ScreenImage &image, int column, int row, int count) {
    std::string s;
    for (int i = 0; i < count; i++) {
        int index = (row - 1) * 80 + column - 1 + i;
        s += static_cast<char>(image.cells[index * 2]);
    }
    return s;
}

TEST(ImagePrintf, WritesCharactersAndLeavesAttributes) {
    ScreenImage image = blank_image();
    // Cell (10, 3) has index 2 * 80 + 9 = 169. Its odd attribute shows below whether printing over
    // it keeps the colour.
    image.cells[(2 * 80 + 9) * 2 + 1] = 0x1E;
    // "Name" padded to 6, the bar and 42 padded to 3 make 10 characters, in columns 10 to 19; the
    // cells on both sides must stay blank.
    EXPECT_EQ(image_printf(10, 3, &image, "%-6s|%3u", "Name", 42u), 10);
    EXPECT_EQ(chars(image, 10, 3, 10), "Name  | 42");
    EXPECT_EQ(image_char(image, 9, 3), ' ');
    EXPECT_EQ(image_char(image, 20, 3), ' ');
    EXPECT_EQ(image_attr(image, 10, 3), 0x1E) << "attributes stay";
    EXPECT_EQ(image_attr(image, 11, 3), 0x07);
}

TEST(ImagePrintf, TextPastColumn80ContinuesOnTheNextRow) {
    ScreenImage image = blank_image();
    // Columns 76 to 80 take five of the eight characters, and the other three start row 5.
    EXPECT_EQ(image_printf(76, 4, &image, "ABCDEFGH"), 8);
    EXPECT_EQ(chars(image, 76, 4, 5), "ABCDE");
    EXPECT_EQ(chars(image, 1, 5, 3), "FGH");
}

TEST(ImagePrintf, EmptyResultNullImageAndLimits) {
    ScreenImage image = blank_image();
    ScreenImage before = image;
    EXPECT_EQ(image_printf(1, 1, &image, "%s", ""), 0);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0) << "an empty result writes nothing";
    EXPECT_EQ(image_printf(1, 1, nullptr, "text"), 0);

    std::string long_text(250, 'x');
    // The result counts the characters written, not the 250 that the format produced. From (1,
    // 10), 199 characters are two full rows and 39 cells.
    EXPECT_EQ(image_printf(1, 10, &image, "%s", long_text.c_str()), 199) << "cut to 199";
    EXPECT_EQ(image_char(image, 39, 12), 'x'); // 199th character: row 12, column 39
    EXPECT_EQ(image_char(image, 40, 12), ' ');

    image = blank_image();
    // Six cells are left from column 75 of the last row, so four of the ten digits are dropped and
    // the result is 6.
    EXPECT_EQ(image_printf(75, 25, &image, "0123456789"), 6) << "the image ends at 80,25";
    EXPECT_EQ(chars(image, 75, 25, 6), "012345");
    // A start outside the image, below it or left of column 1, writes nothing and gives 0.
    EXPECT_EQ(image_printf(1, 26, &image, "x"), 0);
    EXPECT_EQ(image_printf(0, 1, &image, "x"), 0);
}

TEST(ImagePaint, PaintsCountCellsAndRunsOnToTheNextRow) {
    ScreenImage image = blank_image();
    // Four cells from column 79: 79 and 80 of row 2, then 1 and 2 of row 3.
    image_paint(79, 2, 0x70, 4, &image);
    EXPECT_EQ(image_attr(image, 78, 2), 0x07);
    EXPECT_EQ(image_attr(image, 79, 2), 0x70);
    EXPECT_EQ(image_attr(image, 80, 2), 0x70);
    EXPECT_EQ(image_attr(image, 1, 3), 0x70);
    EXPECT_EQ(image_attr(image, 2, 3), 0x70);
    EXPECT_EQ(image_attr(image, 3, 3), 0x07);
    EXPECT_EQ(image_char(image, 79, 2), ' ') << "characters stay";

    image_paint(78, 25, 0x0E, 10, &image); // past the end of the image: cut
    EXPECT_EQ(image_attr(image, 80, 25), 0x0E);
    image_paint(1, 1, 0x0E, 3, nullptr); // nothing happens
    image_paint(5, 5, 0x0E, 0, &image);
    EXPECT_EQ(image_attr(image, 5, 5), 0x07);
}

// One row of the graphics table as written down: codes from..to become value (-1: unchanged).
struct TableRange {
    int from, to, value;
};

TEST(GraphicsTable, EveryByteAsSpecifiedBehindItsLabel) {
    const TableRange ranges[] = {
        {0x00, 0x00, ' '},  {0x01, 0x02, -1},   {0x03, 0x03, ' '},  {0x04, 0x0A, -1},
        {0x0B, 0x0B, ' '},  {0x0C, 0x0D, -1},   {0x0E, 0x1F, ' '},  {0x20, 0x7E, -1},
        {0x7F, 0x7F, ' '},  {0x80, 0xA8, -1},   {0xA9, 0xA9, '/'},  {0xAA, 0xAA, '\\'},
        {0xAB, 0xAD, -1},   {0xAE, 0xAE, '<'},  {0xAF, 0xAF, '>'},  {0xB0, 0xB0, '='},
        {0xB1, 0xB1, '!'},  {0xB2, 0xB2, '*'},  {0xB3, 0xB3, '|'},  {0xB4, 0xB6, '+'},
        {0xB7, 0xB8, '\\'}, {0xB9, 0xB9, '+'},  {0xBA, 0xBA, '|'},  {0xBB, 0xBB, '\\'},
        {0xBC, 0xBE, '/'},  {0xBF, 0xC0, '\\'}, {0xC1, 0xC3, '+'},  {0xC4, 0xC4, '-'},
        {0xC5, 0xC7, '+'},  {0xC8, 0xC8, '\\'}, {0xC9, 0xC9, '/'},  {0xCA, 0xCC, '+'},
        {0xCD, 0xCD, '-'},  {0xCE, 0xD2, '+'},  {0xD3, 0xD4, '\\'}, {0xD5, 0xD6, '/'},
        {0xD7, 0xD8, '+'},  {0xD9, 0xDA, '/'},  {0xDB, 0xDB, '#'},  {0xDC, 0xDC, '_'},
        {0xDD, 0xDD, '['},  {0xDE, 0xDE, ']'},  {0xDF, 0xDF, '~'},  {0xE0, 0xFD, -1},
        {0xFE, 0xFE, '%'},  {0xFF, 0xFF, -1},
    };
    // Counts how often the ranges name each code. The check for exactly 1 after the loop catches a
    // gap or an overlap in the list above, which would leave a code untested or tested twice.
    int covered[256] = {};
    for (const TableRange &r : ranges)
        for (int c = r.from; c <= r.to; c++) {
            covered[c]++;
            int want = r.value < 0 ? c : r.value;
            EXPECT_EQ(graphics_table[c], want) << std::hex << "code 0x" << c;
        }
    for (int c = 0; c < 256; c++)
        ASSERT_EQ(covered[c], 1) << "code " << c;

    // The length is given because the label fills its 30 bytes with no terminating zero; the table
    // follows directly at offset 30.
    EXPECT_EQ(std::string(graphics_table_block.label, sizeof graphics_table_block.label),
              "[256 BYTE ASCII LOOKUP TABLE]:");
    EXPECT_EQ(offsetof(GraphicsTableBlock, table), 30u) << "the table follows its label";
    EXPECT_EQ(&graphics_table[0], &graphics_table_block.table[0]);
}

TEST(SectionLabelAreas, TheTable) {
    // The index is the section number, with the command box at 0. Entries 2 and 5 cover the same
    // rectangle and differ in their letters: 5 has 6, 7 and 8 where 2 has O and P.
    const SectionLabelArea want[6] = {
        {66, 17, 79, 24, "?@*C0"},        {1, 1, 79, 10, "LGVFBN#SPCHAUKD12345T"},
        {1, 10, 79, 17, "MCVOFDNSPIEAX"}, {1, 17, 42, 24, "OAGTIULNBWS1HQKMCD"},
        {42, 17, 66, 24, "TUEADS"},       {1, 10, 79, 17, "MCV6FDN7S8IEAX"},
    };
    for (int i = 0; i < 6; i++) {
        const SectionLabelArea &a = section_label_areas[i];
        EXPECT_EQ(a.left, want[i].left) << i;
        EXPECT_EQ(a.top, want[i].top) << i;
        EXPECT_EQ(a.right, want[i].right) << i;
        EXPECT_EQ(a.bottom, want[i].bottom) << i;
        EXPECT_STREQ(a.letters, want[i].letters) << i;
    }
}

// Places a label: the hot letter (attribute hot_attr) and ')' at column + 1.
void put_label(ScreenImage &image, int column, int row, char hot, uint8_t hot_attr = 0x0E) {
    image_printf(column, row, &image, "%c)", hot);
    // Printing left both attributes alone, so on a blank image the ')' keeps 0x07 and just the
    // letter gets hot_attr.
    image_paint(column, row, hot_attr, 1, &image);
}

// Attributes of a label's hot letter and its ')'.
std::pair<int, int> label_attrs(const ScreenImage &image, int column, int row) {
    return {image_attr(image, column, row), image_attr(image, column + 1, row)};
}

// Expected attribute pairs, letter then ')', for five labels: m, o and six lie in the rectangle
// shared by sections 2 and 5, l in section 1, command_c in the command box.
struct LabelCase {
    int selected;
    std::pair<int, int> m, o, six, l, command_c;
};

TEST(HighlightLabels, BySelectedSection) {
    // A lit or dimmed label changes in both cells; UNTOUCHED is what put_label leaves behind.
    const std::pair<int, int> LIT{0x0E, 0x02}, DIM{0x03, 0x08}, UNTOUCHED{0x0E, 0x07};
    const LabelCase cases[] = {
        // Section 5 over section 2: M is in both sets and ends lit; O (section 2 only) dimmed;
        // 6 (section 5 only) lit. The command box is not looked at while a section is chosen.
        {5, LIT, DIM, LIT, DIM, UNTOUCHED},
        {2, LIT, LIT, DIM, DIM, UNTOUCHED},
        {1, DIM, DIM, DIM, LIT, UNTOUCHED},
        {NO_SECTION, DIM, DIM, DIM, DIM, DIM}, // none chosen: the command box is dimmed too
    };
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.selected);
        ScreenImage image = blank_image();
        put_label(image, 5, 13, 'M');
        put_label(image, 20, 13, 'O');
        put_label(image, 35, 13, '6');
        put_label(image, 5, 5, 'L');
        // C is also a letter of sections 2 and 5, but this position lies inside the command box
        // alone, so the place decides which area the label belongs to.
        put_label(image, 70, 20, 'C');
        highlight_labels(c.selected, &image);
        EXPECT_EQ(label_attrs(image, 5, 13), c.m);
        EXPECT_EQ(label_attrs(image, 20, 13), c.o);
        EXPECT_EQ(label_attrs(image, 35, 13), c.six);
        EXPECT_EQ(label_attrs(image, 5, 5), c.l);
        EXPECT_EQ(label_attrs(image, 70, 20), c.command_c);
    }
}

TEST(HighlightLabels, DimmedLabelIsLitAgainAndOtherColoursStay) {
    highlight_labels(1, nullptr); // a null image is ignored
    ScreenImage image = blank_image();
    put_label(image, 5, 5, 'L', 0x03);  // dimmed before: lit when its section is chosen
    put_label(image, 10, 5, 'G', 0x07); // a letter in another colour is no label
    put_label(image, 15, 5, 'V', 0x03); // dimmed, another section chosen: stays as it is
    put_label(image, 5, 10, 'M');       // ')' on the edge of the areas: outside every one
    highlight_labels(1, &image);
    EXPECT_EQ(label_attrs(image, 5, 5), std::make_pair(0x0E, 0x02));
    EXPECT_EQ(label_attrs(image, 10, 5), std::make_pair(0x07, 0x07));
    // A fresh image is needed because the call above recoloured labels. With section 2 chosen, V
    // is a label of a section that is not selected.
    image = blank_image();
    put_label(image, 15, 5, 'V', 0x03);
    put_label(image, 5, 10, 'M');
    highlight_labels(2, &image);
    EXPECT_EQ(label_attrs(image, 15, 5), std::make_pair(0x03, 0x07));
    EXPECT_EQ(label_attrs(image, 5, 10), std::make_pair(0x0E, 0x07));
}

TEST(HighlightLabels, RecolouringWalksLeftOverTheWord) {
    ScreenImage image = blank_image();
    // The blanks take columns 8 and 9, x and y 10 and 11, L 12 and ')' 13. Colouring runs left
    // from L and ends with the first blank it colours, column 9.
    image_printf(8, 6, &image, "  xyL)ast");
    image_paint(12, 6, 0x0E, 1, &image);
    highlight_labels(1, &image);
    EXPECT_EQ(image_attr(image, 8, 6), 0x07) << "stops after the first blank";
    EXPECT_EQ(image_attr(image, 9, 6), 0x0E) << "the blank before the word is reached";
    EXPECT_EQ(image_attr(image, 10, 6), 0x0E);
    EXPECT_EQ(image_attr(image, 11, 6), 0x0E);
    EXPECT_EQ(image_attr(image, 12, 6), 0x0E);
    EXPECT_EQ(image_attr(image, 13, 6), 0x02);
    EXPECT_EQ(image_attr(image, 14, 6), 0x07) << "the text after ')' is not touched";
}

} // namespace
