/*
 * Translates between screen cells and readable test text, and compares the two. Expected rows go
 * from UTF-8 to code page 437 bytes before comparison, while image cells go the other way for
 * failure messages; both directions use the GLYPHS table, and LEGEND does the same for attributes.
 * compare_row checks the row length and hands over to compare_cells, which reports problems as
 * text rather than asserting.
 */
#include "support/screen_rows.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// The glyphs of the screens, code page 437 and UTF-8.
struct Glyph {
    uint8_t cp437;
    const char *utf8;
};
constexpr Glyph GLYPHS[] = {
    {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"},
    {0xB1, "▒"}, {0xC7, "╟"}, {0xC4, "─"}, {0xB6, "╢"}, {0xC2, "┬"}, {0xD2, "╥"},
    {0xB3, "│"}, {0xCF, "╧"}, {0xCA, "╩"}, {0xDB, "█"},
};

struct LegendEntry {
    char letter;
    uint8_t attribute;
};
// Letters are case-sensitive: 'd' is 0x08 but 'D' is 0xAF. Letters and attributes must both stay
// unique, because lookups run in both directions and stop at the first match.
constexpr LegendEntry LEGEND[] = {
    {'.', 0x07}, {'e', 0x0E}, {'p', 0x02}, {'l', 0x03}, {'d', 0x08}, {'v', 0x0B}, {'g', 0x0A},
    {'m', 0x0D}, {'s', 0x09}, {'B', 0x8C}, {'I', 0x81}, {'D', 0xAF}, {'T', 0x9F}, {'M', 0xCE},
    {'w', 0x1A}, {'y', 0x1E}, {'r', 0x84}, {'f', 0x70}, {'b', 0x1B}, {'h', 0x1F}, {'k', 0x10},
};

// UTF-8 text of one code page 437 byte: the mapped glyph, ASCII itself, else "\xNN".
std::string utf8_of(uint8_t ch) {
    for (const Glyph &g : GLYPHS)
        if (g.cp437 == ch) return g.utf8;
    if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
    // The escape takes four characters, so a row holding such a byte prints wider than its cell
    // count.
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", ch);
    return text;
}

// The legend letter of an attribute, '?' outside the legend.
char attr_letter(uint8_t attribute) {
    for (const LegendEntry &e : LEGEND)
        if (e.attribute == attribute) return e.letter;
    return '?';
}

} // namespace

std::string cp437_row(std::string_view utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<uint8_t>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        bool found = false;
        for (const Glyph &g : GLYPHS) {
            std::string_view glyph(g.utf8);
            // substr shortens itself near the end of the text, so a glyph cut off there fails to
            // match instead of being read past the end.
            if (utf8.substr(i, glyph.size()) == glyph) {
                out += static_cast<char>(g.cp437);
                i += glyph.size();
                found = true;
                break;
            }
        }
        // Throwing makes a typo in an expected row show up as such, not as a screen difference.
        if (!found) throw std::invalid_argument("unmapped character in expected row");
    }
    return out;
}

int legend_attribute(char letter) {
    for (const LegendEntry &e : LEGEND)
        if (e.letter == letter) return e.attribute;
    return -1;
}

std::string image_text_row(const ScreenImage &image, int row) {
    std::string out;
    for (int column = 1; column <= IMAGE_COLUMNS; column++)
        out += utf8_of(image_char(image, column, row));
    return out;
}

std::string image_attr_row(const ScreenImage &image, int row) {
    std::string out;
    for (int column = 1; column <= IMAGE_COLUMNS; column++)
        out += attr_letter(image_attr(image, column, row));
    return out;
}

std::string compare_row(const ScreenImage &image, int row, std::string_view text,
                        const char *attrs) {
    // The length is counted after conversion, since a box glyph takes three bytes in UTF-8 but
    // fills one cell.
    if (cp437_row(text).size() != IMAGE_COLUMNS)
        return "expected row " + std::to_string(row) + " is not 80 cells long";
    return compare_cells(image, 1, row, text, attrs);
}

std::string compare_cells(const ScreenImage &image, int column, int row, std::string_view text,
                          const char *attrs) {
    std::string want = cp437_row(text);
    int count = static_cast<int>(want.size());
    // The last cell is column + count - 1: with 80 columns, ten cells from column 71 end exactly
    // at 80 and pass, while column 72 is refused.
    if (column < 1 || column + count - 1 > IMAGE_COLUMNS || row < 1 || row > IMAGE_ROWS)
        return "expected cells lie outside the image";
    if (attrs && std::string_view(attrs).size() != want.size())
        return "expected text and colours of row " + std::to_string(row) + " differ in length";
    // The whole range is collected before comparing, so a failure shows the full context and not
    // just the first wrong cell.
    std::string got_text, got_attrs;
    for (int i = 0; i < count; i++) {
        got_text += utf8_of(image_char(image, column + i, row));
        got_attrs += attr_letter(image_attr(image, column + i, row));
    }
    char where[64];
    for (int i = 0; i < count; i++) {
        uint8_t ch = image_char(image, column + i, row);
        std::snprintf(where, sizeof where, "row %d column %d: ", row, column + i);
        if (ch != static_cast<uint8_t>(want[i]))
            return std::string(where) + "character " + utf8_of(ch) + " instead of " +
                   utf8_of(static_cast<uint8_t>(want[i])) + "\n  got  [" + got_text +
                   "]\n  want [" + std::string(text) + "]";
        if (!attrs) continue;
        // A letter outside the legend gives -1, which no 8-bit attribute equals, so it always
        // counts as a mismatch; the mask below prints it as FF.
        int expected = legend_attribute(attrs[i]);
        uint8_t attr = image_attr(image, column + i, row);
        if (expected != attr) {
            char detail[64];
            std::snprintf(detail, sizeof detail, "attribute %02X instead of %02X", attr,
                          expected & 0xFF);
            return std::string(where) + detail + "\n  got  [" + got_attrs + "]\n  want [" + attrs +
                   "]";
        }
    }
    return "";
}

std::string image_cells(const ScreenImage &image, int column, int row, int count) {
    std::string out;
    for (int i = 0; i < count; i++) {
        // Cells are numbered row by row from 0, so with 80 columns, column 3 of row 2 is cell 82.
        // A count that passes the end of a row continues on the next one.
        int cell = (row - 1) * IMAGE_COLUMNS + (column - 1) + i;
        // Running off the image shortens the result, so a caller can get fewer than count
        // characters.
        if (cell < 0 || cell >= IMAGE_COLUMNS * IMAGE_ROWS) break;
        // Each cell takes two bytes with the character first, hence cell * 2.
        out += static_cast<char>(image.cells[cell * 2]);
    }
    return out;
}

bool record_screen_may_change(int column, int row, int section) {
    if (row == 1 &&
        (column == 27 || (column >= 36 && column <= 43) || column == 49 || column == 60))
        return true;
    if ((row == 2 && column == 79) || (row == 4 && (column == 10 || column == 62 || column == 78)))
        return true;
    if ((row == 8 && column >= 44 && column <= 49) || (row == 12 && column >= 54 && column <= 61))
        return true;
    if (row == 21 && column >= 68 && column <= 77) return true;
    // Indexed by section as {column, middle row}; entry 0 only fills the slot, as the range test
    // below excludes it. Each section's marker covers three rows: section 2 allows column 1 in
    // rows 11 to 13.
    const int cells[6][2] = {{0, 0}, {1, 3}, {1, 12}, {1, 19}, {42, 19}, {1, 12}};
    if (section >= 1 && section <= 5 && column == cells[section][0] &&
        std::abs(row - cells[section][1]) <= 1)
        return true;
    // Only section 5 gets this extra rectangle; in any other section a change there counts as
    // unexpected unless an earlier test allowed it.
    return section == 5 && row >= 11 && row <= 13 && column >= 52 && column <= 78;
}
