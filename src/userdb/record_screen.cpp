#include "userdb/record_screen.h"

#include "console/screen_output.h"
#include "platform/clock.h"
#include "program.h"
#include "userdb/user_record.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Code page 437 characters of the frame.
constexpr uint8_t BOX_DOUBLE_HORIZONTAL = 0xCD;
constexpr uint8_t BOX_DOUBLE_VERTICAL = 0xBA;
constexpr uint8_t BOX_DOUBLE_BOTTOM_LEFT = 0xC8;
constexpr uint8_t BOX_DOUBLE_BOTTOM_RIGHT = 0xBC;
constexpr uint8_t BOX_SINGLE_HORIZONTAL = 0xC4;
constexpr uint8_t BOX_SINGLE_VERTICAL = 0xB3;
constexpr uint8_t BOX_TEE_LEFT = 0xC7;   // double vertical, single line to the right
constexpr uint8_t BOX_TEE_RIGHT = 0xB6;  // double vertical, single line to the left
constexpr uint8_t BOX_TEE_DOWN = 0xC2;   // single line down from a single line
constexpr uint8_t BOX_TEE_DOWN_2 = 0xD2; // double line down from a single line
constexpr uint8_t BOX_FULL_BLOCK = 0xDB;

// Attributes of the template.
constexpr uint8_t ATTR_FRAME = 0x07;
constexpr uint8_t ATTR_HOT = 0x0E;
constexpr uint8_t ATTR_PAREN = 0x02;
constexpr uint8_t ATTR_LABEL = 0x03;
constexpr uint8_t ATTR_UNIT = 0x02;
constexpr uint8_t ATTR_VALUE = 0x0B;
constexpr uint8_t ATTR_PERSONAL = 0x0A; // birthday, phone, name, address, city
constexpr uint8_t ATTR_ALIAS = 0x0D;
constexpr uint8_t ATTR_SECTION_DIGIT = 0x09;

// How the characters of a template piece are coloured.
enum PieceKind : uint8_t {
    FRAME,   // frame lines and corners
    LABEL,   // hot letter(s), ')' and the rest of a field label
    CAPTION, // plain words in the top border and of the announcement row
    UNIT,    // unit words after values
    NUMBER,  // the digit of a screen section's number cell
    SHADE,   // the shaded cells beside a number cell
    VERSION, // the version word of the bottom border
    WORD,    // letters spaced with frame lines in the bottom border
};

// One piece of fixed text: where it starts and how it is coloured.
struct TemplatePiece {
    uint8_t column;
    uint8_t row;
    PieceKind kind;
    const char *text;
};

// The fixed texts of the record screen, drawn in this order over the frame lines.
constexpr TemplatePiece TEMPLATE_PIECES[] = {
    {1, 1, FRAME, "\xC9\xCD"},
    {3, 1, CAPTION, "Record: "},
    {17, 1, CAPTION, "of "},
    {26, 1, FRAME, "\xCD\xCD\xCD"},
    {29, 1, CAPTION, "Status:"},
    {44, 1, FRAME, "\xCD\xCD"},
    {46, 1, CAPTION, "ID: "},
    {61, 1, FRAME, "\xCD\xCD\xCD"},
    {64, 1, CAPTION, "ScrnSect: "},
    {74, 1, SHADE, "\xB1"},
    {76, 1, SHADE, "\xB1"},
    {78, 1, FRAME, "\xCD\xBB"},

    {1, 2, SHADE, "\xB1"},
    {3, 2, LABEL, "L)astCall: "},
    {46, 2, UNIT, "days"},
    {52, 2, LABEL, "G)Language: "},
    {1, 3, NUMBER, "1"},
    {3, 3, LABEL, "V)Priv: "},
    {27, 3, LABEL, "F)irstCall: "},
    {52, 3, LABEL, "B)irthday: "},
    {1, 4, SHADE, "\xB1"},
    {3, 4, LABEL, "N)ame : "},
    {52, 4, LABEL, "#)Phone #: "},
    {3, 5, LABEL, "S)Addr: "},
    {52, 5, LABEL, "P)assword: "},
    {3, 6, LABEL, "C)ity : "},
    {52, 6, LABEL, "H)elp Lvl: "},
    {3, 7, LABEL, "A)lias: "},
    {52, 7, LABEL, "U)ploadTotal: "},
    {77, 7, UNIT, "K"},
    {3, 8, LABEL, "K)eys : "},
    {52, 8, LABEL, "D)ownldTotal: "},
    {77, 8, UNIT, "K"},
    {4, 9, CAPTION, "SpAnn: "},
    {11, 9, LABEL, "1)"},
    {13, 9, UNIT, "["},
    {17, 9, UNIT, "]"},
    {19, 9, LABEL, "2)"},
    {21, 9, UNIT, "["},
    {25, 9, UNIT, "]"},
    {27, 9, LABEL, "3)"},
    {29, 9, UNIT, "["},
    {33, 9, UNIT, "]"},
    {35, 9, LABEL, "4)"},
    {37, 9, UNIT, "["},
    {41, 9, UNIT, "]"},
    {43, 9, LABEL, "5)"},
    {45, 9, UNIT, "["},
    {49, 9, UNIT, "]"},
    {52, 9, LABEL, "T)odaysDownlds: "},
    {77, 9, UNIT, "K"},

    {1, 11, SHADE, "\xB1"},
    {3, 11, LABEL, "M)sgArea : "},
    {20, 11, LABEL, "C)redit:"},
    {28, 11, UNIT, "$"},
    {36, 11, LABEL, "V)ideo: "},
    {52, 11, LABEL, "O)nlineToday: "},
    {75, 11, UNIT, "min"},
    {1, 12, NUMBER, "2"},
    {3, 12, LABEL, "F)ileArea: "},
    {20, 12, LABEL, "D)ebit :"},
    {28, 12, UNIT, "$"},
    {36, 12, LABEL, "N)Menu: "},
    {1, 13, SHADE, "\xB1"},
    {3, 13, LABEL, "S)pOec: "},
    {52, 13, LABEL, "P)ublicLst: "},
    {3, 14, LABEL, "I)Sect: "},
    {52, 14, LABEL, "E)SectDesc: "},
    {3, 15, LABEL, "A)nswr: "},
    {3, 16, LABEL, "X)Cmnt: "},

    {1, 18, SHADE, "\xB1"},
    {3, 18, LABEL, "O)pEd: "},
    {14, 18, LABEL, "A)nsQst: "},
    {28, 18, LABEL, "G)Ask Gr: "},
    {42, 18, SHADE, "\xB1"},
    {44, 18, LABEL, "T)ime: "},
    {62, 18, UNIT, "min"},
    {68, 18, LABEL, "?)Help"},
    {1, 19, NUMBER, "3"},
    {3, 19, LABEL, "T)abs: "},
    {14, 19, LABEL, "I)BM Gr: "},
    {28, 19, LABEL, "U)AscMnu: "},
    {42, 19, NUMBER, "4"},
    {44, 19, LABEL, "U)sed: "},
    {62, 19, UNIT, "min"},
    {68, 19, LABEL, "@)Tag/Untag"},
    {1, 20, SHADE, "\xB1"},
    {3, 20, LABEL, "L)en : "},
    {14, 20, LABEL, "N)ulls : "},
    {28, 20, LABEL, "B)lkChat: "},
    {42, 20, SHADE, "\xB1"},
    {44, 20, LABEL, "E)xpire: "},
    {68, 20, LABEL, "*)Utils"},
    {3, 21, LABEL, "W)ide: "},
    {14, 21, LABEL, "S)crClr: "},
    {28, 21, LABEL, "1)ShwTim: "},
    {44, 21, LABEL, "A)ction: "},
    {3, 22, LABEL, "H)tKy: "},
    {14, 22, LABEL, "Q)kMenu: "},
    {28, 22, LABEL, "K)Talker: "},
    {44, 22, LABEL, "D)MsgRead: "},
    {3, 23, LABEL, "M)ore: "},
    {14, 23, LABEL, "C)alls : "},
    {28, 23, LABEL, "D)efProt: "},
    {44, 23, LABEL, "S)MsgSent: "},
    {68, 23, LABEL, "ESC)Quit"},

    {4, 24, WORD,
     "Opus\xCDUser\xCD"
     "Database"},
    {35, 24, VERSION, "Version"},
    {42, 24, FRAME, "\xCF"},
    {59, 24, WORD,
     "Q\xCDu\xCDi\xCDl\xCDl\xCDm\xCD"
     "a\xCDr\xCDs\xCDh"},
    {66, 24, FRAME, "\xCA"},
};

// A cell run that a value is drawn into, with the colour the value takes.
struct ValueArea {
    uint8_t column;
    uint8_t row;
    uint8_t width;
    uint8_t attribute;
};

// The value areas, drawn over the label pieces (a label's trailing blank may start a value).
// clang-format off
constexpr ValueArea VALUE_AREAS[] = {
    {11, 1, 5, ATTR_VALUE}, {20, 1, 5, ATTR_VALUE}, {50, 1, 10, ATTR_VALUE},
    {75, 1, 1, ATTR_SECTION_DIGIT},
    {14, 2, 22, ATTR_VALUE}, {41, 2, 4, ATTR_VALUE}, {64, 2, 15, ATTR_VALUE},
    {11, 3, 10, ATTR_VALUE}, {39, 3, 12, ATTR_VALUE}, {63, 3, 15, ATTR_PERSONAL},
    {11, 4, 39, ATTR_PERSONAL}, {63, 4, 15, ATTR_PERSONAL},
    {11, 5, 39, ATTR_PERSONAL}, {63, 5, 15, ATTR_VALUE},
    {11, 6, 39, ATTR_PERSONAL}, {63, 6, 7, ATTR_VALUE},
    {11, 7, 39, ATTR_ALIAS}, {67, 7, 10, ATTR_VALUE},
    {11, 8, 32, ATTR_VALUE}, {67, 8, 10, ATTR_VALUE},
    {14, 9, 3, ATTR_VALUE}, {22, 9, 3, ATTR_VALUE}, {30, 9, 3, ATTR_VALUE},
    {38, 9, 3, ATTR_VALUE}, {46, 9, 3, ATTR_VALUE}, {72, 9, 5, ATTR_VALUE},
    {14, 11, 5, ATTR_VALUE}, {29, 11, 6, ATTR_VALUE}, {44, 11, 7, ATTR_VALUE},
    {69, 11, 5, ATTR_VALUE},
    {14, 12, 5, ATTR_VALUE}, {29, 12, 6, ATTR_VALUE}, {44, 12, 7, ATTR_VALUE},
    {11, 13, 8, ATTR_VALUE}, {64, 13, 15, ATTR_VALUE},
    {11, 14, 32, ATTR_VALUE}, {64, 14, 15, ATTR_VALUE},
    {11, 15, 63, ATTR_VALUE},
    {11, 16, 66, ATTR_VALUE},
    {10, 18, 3, ATTR_VALUE}, {23, 18, 3, ATTR_VALUE}, {38, 18, 3, ATTR_VALUE},
    {51, 18, 10, ATTR_VALUE},
    {10, 19, 3, ATTR_VALUE}, {23, 19, 3, ATTR_VALUE}, {38, 19, 3, ATTR_VALUE},
    {51, 19, 10, ATTR_VALUE},
    {10, 20, 3, ATTR_VALUE}, {23, 20, 5, ATTR_VALUE}, {38, 20, 3, ATTR_VALUE},
    {53, 20, 13, ATTR_VALUE},
    {10, 21, 3, ATTR_VALUE}, {23, 21, 3, ATTR_VALUE}, {38, 21, 3, ATTR_VALUE},
    {53, 21, 7, ATTR_VALUE},
    {10, 22, 3, ATTR_VALUE}, {23, 22, 3, ATTR_VALUE}, {38, 22, 3, ATTR_VALUE},
    {55, 22, 10, ATTR_VALUE},
    {10, 23, 3, ATTR_VALUE}, {23, 23, 5, ATTR_VALUE}, {38, 23, 3, ATTR_VALUE},
    {55, 23, 11, ATTR_VALUE},
    {43, 24, 4, ATTR_VALUE},
};
// clang-format on

// Sets one cell of an image being built.
constexpr void put_cell(ScreenImage &image, int column, int row, uint8_t ch, uint8_t attr) {
    int at = (row - 1) * 160 + (column - 1) * 2;
    image.cells[at] = ch;
    image.cells[at + 1] = attr;
}

// Draws count copies of one frame character from (column, row) rightwards.
constexpr void put_line(ScreenImage &image, int column, int row, int count, uint8_t ch) {
    for (int i = 0; i < count; i++)
        put_cell(image, column + i, row, ch, ATTR_FRAME);
}

// The colour of character i of a piece.
constexpr uint8_t piece_attribute(const TemplatePiece &piece, int i) {
    switch (piece.kind) {
    case FRAME:
        return ATTR_FRAME;
    case LABEL: {
        int paren = 0;
        while (piece.text[paren] != ')')
            paren++;
        return i < paren ? ATTR_HOT : i == paren ? ATTR_PAREN : ATTR_LABEL;
    }
    case CAPTION:
    case SHADE:
        return ATTR_LABEL;
    case UNIT:
    case NUMBER:
        return ATTR_UNIT;
    case VERSION:
        return ATTR_VALUE;
    case WORD:
        return static_cast<uint8_t>(piece.text[i]) == BOX_DOUBLE_HORIZONTAL ? ATTR_FRAME
                                                                            : ATTR_LABEL;
    }
    return ATTR_FRAME;
}

// The frame lines: borders, the two section dividers and the box of sections 4 and commands.
constexpr void draw_template_frame(ScreenImage &image) {
    for (int row = 2; row <= 23; row++) {
        put_cell(image, 1, row, BOX_DOUBLE_VERTICAL, ATTR_FRAME);
        put_cell(image, 79, row, BOX_DOUBLE_VERTICAL, ATTR_FRAME);
    }
    for (int row : {10, 17}) {
        put_cell(image, 1, row, BOX_TEE_LEFT, ATTR_FRAME);
        put_line(image, 2, row, 77, BOX_SINGLE_HORIZONTAL);
        put_cell(image, 79, row, BOX_TEE_RIGHT, ATTR_FRAME);
    }
    put_cell(image, 42, 17, BOX_TEE_DOWN, ATTR_FRAME);
    put_cell(image, 66, 17, BOX_TEE_DOWN_2, ATTR_FRAME);
    for (int row = 18; row <= 23; row++)
        put_cell(image, 66, row, BOX_DOUBLE_VERTICAL, ATTR_FRAME);
    for (int row = 21; row <= 23; row++)
        put_cell(image, 42, row, BOX_SINGLE_VERTICAL, ATTR_FRAME);
    put_cell(image, 1, 24, BOX_DOUBLE_BOTTOM_LEFT, ATTR_FRAME);
    put_line(image, 2, 24, 77, BOX_DOUBLE_HORIZONTAL);
    put_cell(image, 79, 24, BOX_DOUBLE_BOTTOM_RIGHT, ATTR_FRAME);
}

// Builds the empty record screen at compile time.
constexpr ScreenImage build_screen_template() {
    ScreenImage image{};
    for (int row = 1; row <= IMAGE_ROWS; row++)
        for (int column = 1; column <= IMAGE_COLUMNS; column++)
            put_cell(image, column, row, ' ', ATTR_FRAME);
    draw_template_frame(image);
    for (const TemplatePiece &piece : TEMPLATE_PIECES)
        for (int i = 0; piece.text[i] != '\0'; i++)
            put_cell(image, piece.column + i, piece.row, static_cast<uint8_t>(piece.text[i]),
                     piece_attribute(piece, i));
    for (const ValueArea &area : VALUE_AREAS)
        for (int i = 0; i < area.width; i++)
            put_cell(image, area.column + i, area.row, ' ', area.attribute);
    return image;
}

} // namespace

constinit const ScreenImage screen_template = build_screen_template();

namespace {

// Attributes of the values and markers drawn over the template.
constexpr uint8_t ATTR_BLINK_RED = 0x8C;      // current section number, purge, expired
constexpr uint8_t ATTR_SECTION_BLOCK = 0x09;  // blocks above and below the section number
constexpr uint8_t ATTR_NO_SECTION = 0x81;     // no valid section; a user_id of 0
constexpr uint8_t ATTR_STATUS = 0x0A;         // a status other than Normal or Purge
constexpr uint8_t ATTR_USER_FILES = 0x1A;     // "*CWF*"
constexpr uint8_t ATTR_ENCRYPTED = 0x09;      // "Encrypted"
constexpr uint8_t ATTR_EMPTY_PASSWORD = 0x84; // "Empty!"
constexpr uint8_t ATTR_COPY = 0x1E;           // "[COPY]"
constexpr uint8_t ATTR_DIRTY = 0xAF;          // the changed-marker
constexpr uint8_t ATTR_TAGGED = 0x9F;         // "T"
constexpr uint8_t ATTR_VERIFY_MARK = 0xCE;    // ">" and "<" of the verify marks

// Formats into the image but never more than width cells, so an out-of-range value cannot
// run into its neighbours.
__attribute__((format(printf, 5, 6))) void put_cut(ScreenImage *image, int column, int row,
                                                   int width, const char *format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    image_printf(column, row, image, "%.*s", width, text);
}

// The marker of the current section: its number cell blinks between two blocks.
void draw_section_marker(ScreenImage *image, int section) {
    int column, row;
    if (!section_number_cell(section, column, row)) {
        image_paint(75, 1, ATTR_NO_SECTION, 1, image);
        return;
    }
    image_paint(column, row, ATTR_BLINK_RED, 1, image);
    for (int r : {row - 1, row + 1}) {
        image_printf(column, r, image, "%c", BOX_FULL_BLOCK);
        image_paint(column, r, ATTR_SECTION_BLOCK, 1, image);
    }
}

// True when the user's time or date allowance has run out.
bool user_expired(const UserRecord &rec, int64_t now) {
    bool by_date = (rec.expire_flags & EXPIRE_BY_DATE) && rec.expire_date < now;
    bool by_time = (rec.expire_flags & EXPIRE_BY_TIME) && rec.expire_used > rec.expire_minutes;
    return by_date || by_time;
}

// The status colour of row 1, or the "*" pair of an expired Normal user.
void draw_status_colour(ScreenImage *image, const UserRecord &rec, int64_t now) {
    if ((rec.status & 0xFF) != 0) {
        image_paint(37, 1, (rec.status & STATUS_PURGE) ? ATTR_BLINK_RED : ATTR_STATUS, 5, image);
    } else if (user_expired(rec, now)) {
        for (int column : {36, 43}) {
            image_paint(column, 1, ATTR_BLINK_RED, 1, image);
            image_printf(column, 1, image, "*");
        }
    }
}

// Row 1: record number, count, status, user ID and the section digit.
void draw_top_row(Program &prog, const RecordScreenView &view, ScreenImage *image,
                  const UserRecord &rec) {
    image_printf(11, 1, image, "%5u", unsigned{prog.store.current_record});
    image_printf(20, 1, image, "%-5u", unsigned{prog.store.record_count});
    image_printf(37, 1, image, "%-6.6s", status_name(rec.status));
    image_printf(50, 1, image, "%10.10lu", static_cast<unsigned long>(rec.user_id));
    if (rec.user_id == 0) image_paint(50, 1, ATTR_NO_SECTION, 10, image);
    put_cut(image, 75, 1, 1, "%1.1u", static_cast<unsigned>(view.section));
}

// Whole days from the last call until now; 0 for a call in the future.
int64_t days_since(int64_t last_call, int64_t now) {
    return now > last_call ? (now - last_call) / 86400 : 0;
}

// Rows 2 and 3: last call, days since, language, privilege, first call and birthday.
void draw_call_rows(ScreenImage *image, const UserRecord &rec, int64_t now) {
    image_printf(14, 2, image, "%-22.22s", date_time_text(rec.last_call).c_str());
    int64_t days = days_since(rec.last_call, now);
    if (days > 9999)
        image_printf(41, 2, image, "MAX!");
    else
        image_printf(41, 2, image, "%4u", static_cast<unsigned>(days));
    image_printf(64, 2, image, "%-15.15s", language_name(rec.language));
    image_printf(11, 3, image, "%-10.10s", privilege_name(rec.privilege));
    image_printf(39, 3, image, "%-12.12s", date_text(rec.first_call).c_str());
    if (rec.birth_year > 0 && rec.birth_month >= 1 && rec.birth_month <= 12) {
        image_printf(63, 3, image, "%3.3s", month_name(rec.birth_month));
        image_printf(67, 3, image, "%2.2u,", unsigned{rec.birth_day});
        image_printf(71, 3, image, "%u", unsigned{rec.birth_year});
    }
}

// The password cell: encrypted, shown, hidden or empty.
void draw_password(Program &prog, ScreenImage *image, const UserRecord &rec) {
    std::string password = field_text(rec.password);
    if (prog.config.option_flags & OPT_ENCRYPTED_PASSWORDS) {
        image_printf(63, 5, image, "-={Encrypted}=-");
        image_paint(66, 5, ATTR_ENCRYPTED, 9, image);
        image_paint(52, 5, ATTR_LABEL, 1, image);
    } else if (!password.empty()) {
        if (rec.privilege < prog.config.password_hide_level)
            image_printf(63, 5, image, "%-15.15s", password.c_str());
        else
            image_printf(63, 5, image, "--={Hidden}=-- ");
    } else {
        image_printf(63, 5, image, "--={Empty!}=-- ");
        image_paint(67, 5, ATTR_EMPTY_PASSWORD, 6, image);
    }
}

// Rows 4 to 9: names, phone, address, markers, password, city, totals, keys and counters.
// Returns the text lengths shown in the N)ame row and the phone cell, for the verify marks.
void draw_personal_rows(Program &prog, const RecordScreenView &view, ScreenImage *image,
                        const UserRecord &rec, int &name_shown, int &phone_shown) {
    std::string name = field_text(rec.name);
    std::string alias = field_text(rec.alias);
    std::string phone = field_text(rec.phone);
    if (prog.config.option_flags & OPT_ALIAS_MODE) {
        image_printf(11, 4, image, "%-31.31s", alias.c_str());
        image_printf(11, 7, image, "%-35.35s", name.c_str());
        name_shown = static_cast<int>(std::min<size_t>(alias.size(), 31));
    } else {
        image_printf(11, 4, image, "%-35.35s", name.c_str());
        image_printf(11, 7, image, "%-31.31s", alias.c_str());
        name_shown = static_cast<int>(std::min<size_t>(name.size(), 35));
    }
    image_printf(63, 4, image, "%-15.15s", phone.c_str());
    phone_shown = static_cast<int>(std::min<size_t>(phone.size(), 15));
    image_printf(11, 5, image, "%-31.31s", field_text(rec.address).c_str());
    if (view.has_user_files) {
        image_paint(45, 5, ATTR_USER_FILES, 5, image);
        image_printf(45, 5, image, "*CWF*");
    }
    draw_password(prog, image, rec);
    image_printf(11, 6, image, "%-35.35s", field_text(rec.city).c_str());
    image_printf(63, 6, image, "%-7.7s", help_level_name(rec.help_level));
    image_printf(67, 7, image, "%10lu", static_cast<unsigned long>(rec.upload_total));
    image_printf(11, 8, image, "%-32.32s", key_letters(rec.keys).c_str());
    if (!view.live_database) {
        image_paint(44, 8, ATTR_COPY, 6, image);
        image_printf(44, 8, image, "[COPY]");
    }
    image_printf(67, 8, image, "%10lu", static_cast<unsigned long>(rec.download_total));
    for (int i = 0; i < 5; i++)
        image_printf(14 + 8 * i, 9, image, "%3u", unsigned{rec.spann[i]});
    image_printf(72, 9, image, "%5u", unsigned{rec.download_today});
}

// Dollars and cents of an amount in cents.
void draw_money(ScreenImage *image, int row, uint16_t cents) {
    image_printf(29, row, image, "%3u", unsigned{cents} / 100);
    image_printf(32, row, image, ".%2.2u", unsigned{cents} % 100);
}

// The right side of rows 11 to 13: the three macros of section 5 drawn over the time online,
// the signature and the public-list setting, which the other sections show.
void draw_right_of_section2(int section, ScreenImage *image, const UserRecord &rec) {
    if (section == 5) {
        image_printf(1, 12, image, "5");
        for (int row = 11; row <= 13; row++) {
            image_paint(52, row, ATTR_HOT, 1, image);
            image_paint(53, row, ATTR_PAREN, 1, image);
            image_paint(54, row, ATTR_LABEL, 9, image);
            image_paint(63, row, ATTR_VALUE, 16, image);
        }
        image_printf(52, 11, image, "6)MsgMacro: %-15.15s", field_text(rec.msg_macro).c_str());
        image_printf(52, 12, image, "7)FilMacro: %-15.15s", field_text(rec.file_macro).c_str());
        image_printf(52, 13, image, "8)DefMacro: %-15.15s", field_text(rec.default_macro).c_str());
        return;
    }
    image_printf(69, 11, image, "%5u", unsigned{rec.time_today});
    image_paint(54, 12, ATTR_LABEL, 3, image);
    image_paint(58, 12, ATTR_FRAME, 4, image);
    const uint8_t *sig = reinterpret_cast<const uint8_t *>(rec.signature);
    image_printf(54, 12, image, "ID: %c%c%c%c", sig[0], sig[1], sig[2], sig[3]);
    image_printf(64, 13, image, "%-15.15s", publics_text(rec.flags));
}

// Rows 11 to 16: areas, money, video, menu, OEC file, sections, answer and comment.
void draw_section2_rows(int section, ScreenImage *image, const UserRecord &rec) {
    image_printf(14, 11, image, "%-4u", unsigned{rec.message_area});
    image_printf(14, 12, image, "%-4u", unsigned{rec.file_area});
    draw_money(image, 11, rec.credit);
    draw_money(image, 12, rec.debit);
    image_printf(44, 11, image, "%-7.7s", video_name(rec.flags));
    image_printf(44, 12, image, "%-7.7s", menu_name(rec.menu));
    image_printf(11, 13, image, "%-8.8s", field_text(rec.oec_file).c_str());
    draw_right_of_section2(section, image, rec);
    image_printf(11, 14, image, "%-32.32s", key_letters(rec.sections).c_str());
    image_printf(64, 14, image, "%-15.15s", field_text(rec.section_desc).c_str());
    image_printf(11, 15, image, "%-63.63s", field_text(rec.answer).c_str());
    image_printf(11, 16, image, "%-66.66s", field_text(rec.comment).c_str());
}

// Section 3: the user's terminal and menu settings, three columns of six rows.
void draw_section3(ScreenImage *image, const UserRecord &rec) {
    const char *text[6][3] = {
        {no_yes(rec.flags, FLAG_NO_FULLSCREEN_EDITOR), yes_no(rec.flags, FLAG_ANSWERED_QUESTIONS),
         yes_no(rec.flags2, FLAG2_ASK_GRAPHICS)},
        {tabs_name(rec.tabs), no_yes(rec.flags, FLAG_NO_IBM_GRAPHICS),
         yes_no(rec.flags2, FLAG2_GRAPHICS_MENUS)},
        {nullptr, nullptr, yes_no(rec.flags2, FLAG2_BLOCK_CHAT)},
        {nullptr, yes_no(rec.flags, FLAG_CLEAR_SCREEN), yes_no(rec.flags2, FLAG2_SHOW_TIME)},
        {yes_no(rec.flags2, FLAG2_HOT_KEYS), yes_no(rec.flags2, FLAG2_QUICK_MENU),
         yes_no(rec.flags, FLAG_REMOVE_GRAPHICS)},
        {yes_no(rec.flags, FLAG_MORE_PROMPT), nullptr, nullptr},
    };
    const int columns[3] = {10, 23, 38};
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 3; c++)
            if (text[r][c]) image_printf(columns[c], 18 + r, image, "%-3.3s", text[r][c]);
    image_printf(10, 20, image, "%-3u", rec.screen_height + 2u);
    image_printf(23, 20, image, "%-3u", unsigned{rec.nulls});
    image_printf(10, 21, image, "%-3u", rec.screen_width + 2u);
    image_printf(23, 23, image, "%-3u", unsigned{rec.calls});
    if (rec.default_protocol >= 33 && rec.default_protocol <= 127)
        image_printf(38, 23, image, "%c", rec.default_protocol);
    else
        image_printf(38, 23, image, "No");
}

// The expiry text of section 4. A record with an expiry date but without the by-date bit
// gains the bit here and is marked changed, so the repair is written when the user leaves it.
std::string expiry_text(Program &prog, UserRecord &rec) {
    if (rec.expire_date > 0 && !(rec.expire_flags & EXPIRE_BY_DATE)) {
        rec.expire_flags |= EXPIRE_BY_DATE;
        prog.store.record_dirty = true;
    }
    bool by_date = rec.expire_flags & EXPIRE_BY_DATE;
    bool by_time = rec.expire_flags & EXPIRE_BY_TIME;
    if (by_date && by_time) {
        char text[20];
        std::snprintf(text, sizeof text, "%-11.11s/T", date_text(rec.expire_date).c_str());
        return text;
    }
    if (by_date) return date_text(rec.expire_date);
    return by_time ? "Time" : "None";
}

// Section 4: the expiry allowance and action and the message counters.
void draw_section4(Program &prog, ScreenImage *image, UserRecord &rec) {
    if (rec.expire_flags & EXPIRE_BY_TIME) {
        image_printf(51, 18, image, "%10lu", static_cast<unsigned long>(rec.expire_minutes));
        image_printf(51, 19, image, "%10lu", static_cast<unsigned long>(rec.expire_used));
    } else {
        image_printf(52, 18, image, "No Expire");
        image_printf(52, 19, image, "No Expire");
    }
    image_printf(53, 20, image, "%-13.13s", expiry_text(prog, rec).c_str());
    image_printf(53, 21, image, "%-7.7s", expire_action_name(rec.expire_flags));
    image_printf(55, 22, image, "%-10lu", static_cast<unsigned long>(rec.msgs_read));
    image_printf(55, 23, image, "%-10ld", static_cast<long>(rec.msgs_entered));
}

// One verify mark: ">" before a value and "<" right after its text.
void draw_mark_pair(ScreenImage *image, int before, int after, int row) {
    image_printf(before, row, image, ">");
    image_paint(before, row, ATTR_VERIFY_MARK, 1, image);
    image_printf(after, row, image, "<");
    image_paint(after, row, ATTR_VERIFY_MARK, 1, image);
}

// The tag and the verify marks of the record's tag_table byte.
void draw_tag_marks(uint8_t tag, ScreenImage *image, int name_shown, int phone_shown) {
    if (tag & TAG_BIT) {
        image_printf(27, 1, image, "T");
        image_paint(27, 1, ATTR_TAGGED, 1, image);
    }
    if (tag & MARK_ID) draw_mark_pair(image, 49, 60, 1);
    if (tag & MARK_NAME) draw_mark_pair(image, 10, 11 + name_shown, 4);
    if (tag & MARK_PHONE) draw_mark_pair(image, 62, 63 + phone_shown, 4);
}

} // namespace

void fill_record_screen(Program &prog, const RecordScreenView &view) {
    int64_t now = clock_now();
    ScreenImage *image = &prog.screen.work_image;
    UserRecord &rec = prog.store.record_buffer;
    int section = view.section;

    draw_section_marker(image, section);
    draw_status_colour(image, rec, now);
    draw_top_row(prog, view, image, rec);
    draw_call_rows(image, rec, now);
    int name_shown = 0, phone_shown = 0;
    draw_personal_rows(prog, view, image, rec, name_shown, phone_shown);
    draw_section2_rows(section, image, rec);
    draw_section3(image, rec);
    draw_section4(prog, image, rec);
    if (view.search_set) {
        image_printf(68, 21, image, "0)Search->");
        image_paint(68, 21, ATTR_HOT, 1, image);
        image_paint(69, 21, ATTR_PERSONAL, 1, image);
        image_paint(70, 21, ATTR_LABEL, 9, image);
    }
    int version_length = image_printf(43, 24, image, "%s", VERSION_TEXT);
    image_paint(43, 24, ATTR_VALUE, version_length, image);
    if (prog.store.record_dirty) {
        image_printf(79, 2, image, "*");
        image_paint(79, 2, ATTR_DIRTY, 1, image);
    }
    draw_tag_marks(view.tag, image, name_shown, phone_shown);
    highlight_labels(section, image);
}

void show_record_screen(Program &prog, const RecordScreenView &view) {
    prog.screen.work_image = screen_template;
    fill_record_screen(prog, view);
    present_work_image(prog);
    clear_status_line(prog);
    const UserRecord &rec = prog.store.record_buffer;
    if (field_text(rec.password).find('/') != std::string::npos) {
        con_printf(prog, "\a*** Invalid character in password *** : '/' ");
        pause_ms(prog, 2000);
        clear_status_line(prog);
    }
}
