#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/key_script.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A program with a live emulated screen and scripted keys (no time-out).
std::unique_ptr<Program> screen_program() {
    auto prog = make_program();
    use_key_script(*prog);
    prog->screen.renderer.sink = [](const char *, size_t) {};
    clear_status_line(*prog);
    return prog;
}

// Switches prog to the DOS output method (the teletype editor).
void use_dos_method(Program &prog) {
    prog.config.option_flags = OPT_VIDEO_FORCED | OPT_VIDEO_DOS;
}

// The status line's text without trailing blanks.
std::string status_line(Program &prog) {
    std::string text = screen_text_at(prog, 1, STATUS_ROW, 80);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Records the status line each time the screen is flushed to the terminal (before every key
// wait), so a test sees what a prompt showed while it waited.
void watch_status_line(Program &prog, std::vector<std::string> &seen) {
    Program *p = &prog;
    prog.screen.renderer.sink = [p, &seen](const char *, size_t) {
        seen.push_back(status_line(*p));
    };
}

// True when one of the recorded status lines was exactly text.
bool was_shown(const std::vector<std::string> &seen, const std::string &text) {
    for (const std::string &line : seen)
        if (line == text) return true;
    return false;
}

// A field buffer of size bytes holding text, the bytes after it a marker that must survive
// edits that leave the buffer alone.
struct Field {
    char bytes[80];
    Field(const char *text) {
        std::memset(bytes, '#', sizeof bytes);
        std::strcpy(bytes, text);
    }
};

struct EditCase {
    const char *name;
    const char *text; // the field's value before
    int size;
    int capitalise;
    const char *keys; // terminal bytes
    int result;
    const char *after; // the field's value after
};

// The screen editor at the status line, column 10.
const EditCase SCREEN_CASES[] = {
    {"typing at once replaces", "SMITH", 36, 0, "jo\r", 1, "Jo"},
    {"a moving key keeps the text", "SMITH", 36, 0, "\x1b[Cj\r", 1, "SjITH"},
    {"Enter at once leaves it", "SMITH", 36, 0, "\r", 0, "SMITH"},
    {"single blank clears", "SMITH", 36, 0, " \r", 1, ""},
    {"capitalise 1 after blank . , \\ /", "", 60, 1, "john o'neil-smith jr.x,y\\z/w\r", 1,
     "John O'neil-smith Jr.X,Y\\Z/W"},
    {"capitalise 0 only the first cell", "", 60, 0, "john smith\r", 1, "John smith"},
    {"blank after blank at the end", "", 36, 0, "a  b\r", 1, "A b"},
    {"blank after blank inside", "A B", 36, 0, "\x1b[C \r", 1, "A B"},
    {"control keys ignored", "SMITH", 36, 0, "\x01\t\r", 0, "SMITH"},
    {"an ignored key counts as first", "SMITH", 36, 0, "\x01j\r", 1, "JMITH"},
    {"typing stops at size - 1", "", 4, 0, "abcdef\r", 1, "Abc"},
    {"Backspace in the first cell", "SMITH", 36, 0, "\x7f\r", 0, "SMITH"},
    {"Backspace left of the cursor", "SMITH", 36, 0, "\x1b[C\x1b[C\x7f\r", 1, "SITH"},
    {"Del", "SMITH", 36, 0, "\x1b[3~\r", 1, "MITH"},
    {"Del at the end does nothing", "SMITH", 36, 0, "\x1b[F\x1b[3~\r", 0, "SMITH"},
    {"F6 cuts to the end", "SMITH", 36, 0, "\x1b[C\x1b[C\x1b[17~\r", 1, "SM"},
    {"End then type", "SMITH", 36, 0, "\x1b[Fx\r", 1, "SMITHx"},
    {"Home overwrites with a capital", "SMITH", 36, 0, "\x1b[F\x1b[Hj\r", 1, "JMITH"},
    {"Right stops at the end", "AB", 36, 0, "\x1b[C\x1b[C\x1b[C\x1b[Cx\r", 1, "ABx"},
    {"Left stops at the start", "AB", 36, 0, "\x1b[D\x1b[Dx\r", 1, "XB"},
    {"insert mode", "SMITH", 36, 0, "\x1b[2~\x1b[Cab\r", 1, "SabMITH"},
    {"Ins toggles back", "SMITH", 36, 0, "\x1b[2~\x1b[2~\x1b[Cab\r", 1, "SabTH"},
    {"insert switches off when full", "AB", 5, 0, "\x1b[C\x1b[2~xyz\r", 1, "Axyz"},
    {"full text: Ins has no effect", "ABCD", 5, 0, "\x1b[2~x\r", 1, "XBCD"},
    {"the same text typed again", "Jo", 36, 0, "jo\r", 1, "Jo"},
    {"other extended keys ignored", "SMITH", 36, 0, "\x1bOP\x1b[Aj\r", 1, "JMITH"},
    {"Esc after edits", "SMITH", 36, 0, "xyz\x1b", -1, "SMITH"},
    {"capital after a blank only with 1", "AB", 36, 0, "\x1b[F b\r", 1, "AB b"},
    {"capital after a blank with 1", "AB", 36, 1, "\x1b[F b\r", 1, "AB B"},
};

TEST(EditLine, ScreenEditorKeyScripts) {
    for (const EditCase &c : SCREEN_CASES) {
        auto prog = screen_program();
        Field f(c.text);
        script_keys(*prog, c.keys);
        EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, f.bytes, c.size, c.capitalise), c.result)
            << c.name;
        EXPECT_STREQ(f.bytes, c.after) << c.name;
        if (c.result == 1) // the first size - 1 bytes are cleared, the rest is untouched
            EXPECT_EQ(std::string(f.bytes + c.size, 4), "####") << c.name;
        else
            EXPECT_EQ(f.bytes[std::strlen(c.text) + 1], '#') << c.name;
        EXPECT_FALSE(text_screen_cursor_block(prog->screen.text)) << c.name;
    }
}

// The window shows the value in yellow from its column and clears the rest of the row.
TEST(EditLine, ScreenEditorDrawsTheValue) {
    auto prog = screen_program();
    con_printf(*prog, "Name: %73s", "old rest of the row");
    Field f("SMITH");
    script_keys(*prog, "\x1b[C");
    script_keys(*prog, "\x1b", 1000); // leaves with a lone Esc once the screen is checked
    EXPECT_EQ(edit_line(*prog, 7, STATUS_ROW, f.bytes, 36, 0), -1);
    EXPECT_EQ(screen_text_at(*prog, 7, STATUS_ROW, 6), "SMITH ");
    EXPECT_EQ(screen_attr_at(*prog, 7, STATUS_ROW), 0x0E);
    EXPECT_EQ(screen_attr_at(*prog, 11, STATUS_ROW), 0x0E);
    EXPECT_EQ(status_line(*prog), "Name: SMITH"); // the rest of the row was cleared
    EXPECT_EQ(cursor_column(*prog), 8);           // on the M, after Right
    EXPECT_EQ(cursor_row(*prog), STATUS_ROW);
}

// A value longer than the window scrolls sideways while it is typed and edited.
TEST(EditLine, ScreenEditorScrollsSideways) {
    auto prog = screen_program();
    std::vector<std::string> seen;
    watch_status_line(*prog, seen);
    Field f("");
    // Window at column 70: min(79 - 70, 39) = 9 cells.
    // Each piece arrives after a pause, so the screen is flushed (and seen) before it.
    for (const char *piece : {"abcdefghi", "j", "klmnop", "\x1b[H\x1b[3~", "\x1b[F", "\r"})
        script_keys(*prog, piece, 1);
    EXPECT_EQ(edit_line(*prog, 70, STATUS_ROW, f.bytes, 40, 0), 1);
    EXPECT_STREQ(f.bytes, "bcdefghijklmnop");
    std::string pad(69, ' ');
    // Typing at the end keeps the cursor inside the window: its last cell is the cursor's.
    EXPECT_TRUE(was_shown(seen, pad + "bcdefghi"));  // after 9 characters
    EXPECT_TRUE(was_shown(seen, pad + "cdefghij"));  // the 10th scrolls on by one
    EXPECT_TRUE(was_shown(seen, pad + "ijklmnop"));  // typed to the end
    EXPECT_TRUE(was_shown(seen, pad + "bcdefghij")); // Home, then Del: 9 characters
    EXPECT_EQ(seen.back(), pad + "ijklmnop");        // End: the last part
}

struct WindowCase {
    const char *name;
    const char *keys;
    const char *shown; // columns 70-80
    int cursor;        // cursor column
};

// What the window shows after a key script (the edit is then left with Esc).
TEST(EditLine, ScreenEditorWindow) {
    const WindowCase cases[] = {
        {"typed past the edge", "abcdefghijklmnop", "ijklmnop   ", 78},
        {"back to the window's first cell",
         "abcdefghijklmnop\x1b[D\x1b[D\x1b[D\x1b[D"
         "\x1b[D\x1b[D\x1b[D\x1b[D",
         "ijklmnop   ", 70},
        {"scrolling back at the left edge",
         "abcdefghijklmnop\x1b[D\x1b[D\x1b[D\x1b[D"
         "\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D",
         "hijklmnop  ", 70},
        {"Backspace in the scrolled first cell",
         "abcdefghijklmnop\x1b[D\x1b[D\x1b[D"
         "\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x7f",
         "ijklmnop   ", 70},
        {"Home", "abcdefghijklmnop\x1b[H", "Abcdefghi  ", 70},
        {"Home then End", "abcdefghijklmnop\x1b[H\x1b[F", "ijklmnop   ", 78},
        {"Right scrolls at the right edge",
         "abcdefghijklmnop\x1b[H\x1b[C\x1b[C\x1b[C"
         "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C",
         "bcdefghij  ", 78},
    };
    for (const WindowCase &c : cases) {
        auto prog = screen_program();
        Field f("");
        script_keys(*prog, c.keys);
        script_keys(*prog, "\x1b", 1000);
        EXPECT_EQ(edit_line(*prog, 70, STATUS_ROW, f.bytes, 40, 0), -1) << c.name;
        EXPECT_EQ(screen_text_at(*prog, 70, STATUS_ROW, 11), c.shown) << c.name;
        EXPECT_EQ(cursor_column(*prog), c.cursor) << c.name;
    }
}

// A text that fits its window never scrolls: when full, the cursor rests one cell after it.
TEST(EditLine, FullTextInItsWindow) {
    auto prog = screen_program();
    Field f("");
    script_keys(*prog, "abcd");
    script_keys(*prog, "\x1b", 1000);
    EXPECT_EQ(edit_line(*prog, 20, STATUS_ROW, f.bytes, 5, 0), -1);
    EXPECT_EQ(screen_text_at(*prog, 20, STATUS_ROW, 5), "Abcd ");
    EXPECT_EQ(cursor_column(*prog), 24);
}

TEST(EditLine, RefusesWithoutBufferOrRoom) {
    auto prog = screen_program();
    Field f("AB");
    EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, nullptr, 10, 0), -1);
    EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, f.bytes, 0, 0), -1);
    EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, f.bytes, -3, 0), -1);
    EXPECT_EQ(edit_line(*prog, 79, STATUS_ROW, f.bytes, 10, 0), -1);
    EXPECT_STREQ(f.bytes, "AB");
}

// Keys typed before the edit began are thrown away.
TEST(EditLine, TypeAheadIsDiscarded) {
    auto prog = screen_program();
    Field f("SMITH");
    push_typeahead(*prog, "zzz\r");
    script_keys(*prog, "\r");
    EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, f.bytes, 36, 0), 0);
    EXPECT_STREQ(f.bytes, "SMITH");
}

// A value without a terminator inside the field is edited as its first size - 1 characters.
TEST(EditLine, UnterminatedValue) {
    auto prog = screen_program();
    char field[8];
    std::memset(field, 'Q', sizeof field);
    script_keys(*prog, "\x1b[F\x7f\r");
    EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, field, 8, 0), 1);
    EXPECT_STREQ(field, "QQQQQQ");
}

// The teletype editor of the DOS method.
const EditCase TELETYPE_CASES[] = {
    {"typed value", "SMITH", 36, 0, "jo\r", 1, "Jo"},
    {"Enter on empty leaves it", "SMITH", 36, 0, "\r", 0, "SMITH"},
    {"Ctrl+L on empty clears", "SMITH", 36, 0, "\x0c", 1, ""},
    {"Ctrl+L confirms a value", "SMITH", 36, 0, "ab\x0c", 1, "Ab"},
    {"single blank clears", "SMITH", 36, 0, " \r", 1, ""},
    {"Backspace", "SMITH", 36, 0,
     "ab\x7f"
     "c\r",
     1, "Ac"},
    {"Backspace to empty, then Enter", "SMITH", 36, 0, "a\x7f\x7f\r", 0, "SMITH"},
    {"extended keys ignored", "SMITH", 36, 0, "a\x1b[Cb\x1bOP\r", 1, "Ab"},
    {"blank after blank", "", 36, 0, "a  b\r", 1, "A b"},
    {"control keys ignored", "", 36, 0, "a\x01\tb\r", 1, "Ab"},
    {"capitalise 1", "", 60, 1, "o'neil smith/x.y,z\\w-v\r", 1, "O'neil Smith/X.Y,Z\\W-v"},
    {"capitalise 0", "", 60, 0, "o'neil smith\r", 1, "O'neil smith"},
    {"stops at size - 1", "", 4, 0, "abcdef\r", 1, "Abc"},
    {"Esc", "SMITH", 36, 0, "ab\x1b", -1, "SMITH"},
};

TEST(EditLine, TeletypeEditorKeyScripts) {
    for (const EditCase &c : TELETYPE_CASES) {
        auto prog = screen_program();
        use_dos_method(*prog);
        Field f(c.text);
        script_keys(*prog, c.keys);
        EXPECT_EQ(edit_line(*prog, 10, STATUS_ROW, f.bytes, c.size, c.capitalise), c.result)
            << c.name;
        EXPECT_STREQ(f.bytes, c.after) << c.name;
    }
}

// The old value is not shown; what is typed is echoed at the cursor, Backspace rubs out.
TEST(EditLine, TeletypeEditorEchoes) {
    auto prog = screen_program();
    use_dos_method(*prog);
    con_printf(*prog, "City: ");
    Field f("SPRINGFIELD");
    script_keys(*prog, "bostx\x7fon\r");
    EXPECT_EQ(edit_line(*prog, 7, STATUS_ROW, f.bytes, 36, 1), 1);
    EXPECT_STREQ(f.bytes, "Boston");
    EXPECT_EQ(status_line(*prog), "City: Boston");
}

// In the DOS method the size is cut to 80 - column when it is larger than 79 - column.
TEST(EditLine, TeletypeEditorCutsTheSize) {
    auto prog = screen_program();
    use_dos_method(*prog);
    Field f("");
    script_keys(*prog, "abcdefghijkl\r");
    EXPECT_EQ(edit_line(*prog, 70, STATUS_ROW, f.bytes, 40, 0), 1);
    EXPECT_STREQ(f.bytes, "Abcdefghi");
}

struct NumberCase {
    const char *keys;
    int result;
};

TEST(ReadNumber, DigitsAndTheirLow16Bits) {
    const NumberCase cases[] = {
        {"123\r", 123},
        {"0\r", 0},
        {"\r", -2},
        {"\x1b", -1},
        {"12\x1b", -1},
        {"65535\r", 65535},
        {"65534\r", 65534},
        {"65536\r", 0},
        {"70000\r", 4464},
        {"99999\r", 34463},
        {"123456\r", 12345},
        {"12\x7f"
         "3\r",
         13},
        {"\x7f\x7f"
         "5\r",
         5},
        {"1a2-3\r", 123},
        {"1\x1b[A"
         "2\r",
         12},
        {"9\x7f\r", -2},
    };
    for (const NumberCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        EXPECT_EQ(read_number(*prog), c.result) << testing::PrintToString(std::string(c.keys));
    }
}

TEST(ReadNumber, EchoesDigitsAndRubsOut) {
    auto prog = screen_program();
    con_printf(*prog, "Record: ");
    script_keys(*prog, "12x\x7f"
                       "34\r");
    EXPECT_EQ(read_number(*prog), 134);
    EXPECT_EQ(status_line(*prog), "Record: 134");
}

TEST(ReadLong, TenDigitsAsA32BitNumber) {
    const NumberCase cases[] = {
        {"2147483647\r", 2147483647},
        {"2147483648\r", INT32_MIN},
        {"4294967295\r", -1},
        {"12345678901\r", 1234567890},
        {"\r", -2},
        {"\x1b", -1},
        {"100000\r", 100000},
    };
    for (const NumberCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        EXPECT_EQ(read_long(*prog), c.result) << testing::PrintToString(std::string(c.keys));
    }
}

struct DatePartsCase {
    const char *keys; // month, day and year answers
    int result;
    int month, day, year;
};

TEST(ReadDateParts, RangesAndShortYears) {
    const DatePartsCase cases[] = {
        {"2\r\r5\r", 1, 2, 0, 2005},
        {"12\r31\r1961\r", 1, 12, 31, 1961},
        {"\r\r\r", 1, 0, 0, 0},
        {"1\r1\r0\r", 1, 1, 1, 2000},
        {"1\r1\r10\r", 1, 1, 1, 2010},
        {"1\r1\r11\r", 1, 1, 1, 1911},
        {"1\r1\r99\r", 1, 1, 1, 1999},
        {"1\r1\r200\r", 1, 1, 1, 2100},
        {"1\r1\r1800\r", 1, 1, 1, 1800},
        {"1\r1\r201\r", -1, 1, 1, 0},
        {"1\r1\r1799\r", -1, 1, 1, 0},
        {"13\r", -1, 0, 0, 0},
        {"0\r", -1, 0, 0, 0},
        {"1\r32\r", -1, 0, 0, 0},
        {"1\r0\r", -1, 0, 0, 0},
    };
    for (const DatePartsCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        DateParts date{1999, 9, 9};
        EXPECT_EQ(read_date_parts(*prog, date), c.result)
            << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(date.month, c.month) << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(date.day, c.day) << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(date.year, c.year) << testing::PrintToString(std::string(c.keys));
    }
}

// Esc at the month or the day leaves that part 0 and goes on; Esc at the year cancels.
TEST(ReadDateParts, Esc) {
    auto prog = screen_program();
    DateParts date;
    script_keys(*prog, "\x1b");
    script_keys(*prog, "\x1b", 1000);
    script_keys(*prog, "61\r", 2000);
    EXPECT_EQ(read_date_parts(*prog, date), 1);
    EXPECT_EQ(date.month, 0);
    EXPECT_EQ(date.day, 0);
    EXPECT_EQ(date.year, 1961);

    auto prog2 = screen_program();
    script_keys(*prog2, "5\r6\r\x1b");
    EXPECT_EQ(read_date_parts(*prog2, date), -1);
}

TEST(ReadDateParts, PromptsAndAnswers) {
    auto prog = screen_program();
    DateParts date;
    script_keys(*prog, "2\r\r5\r");
    EXPECT_EQ(read_date_parts(*prog, date), 1);
    EXPECT_EQ(status_line(*prog), "(Numeric Only)  Month: 2  Day:   Year: 5");

    auto prog2 = screen_program();
    script_keys(*prog2, "14\r");
    EXPECT_EQ(read_date_parts(*prog2, date), -1);
    EXPECT_EQ(status_line(*prog2), "(Numeric Only)  Month: 14 Huh?");

    auto prog3 = screen_program();
    script_keys(*prog3, "1\r2\r300\r");
    EXPECT_EQ(read_date_parts(*prog3, date), -1);
    EXPECT_EQ(status_line(*prog3),
              "(Numeric Only)  Month: 1  Day: 2  Year: 300 Incorrect Year Format!");
}

// The local date of a time value.
struct tm local_date(int64_t t) {
    return clock_local_time(t);
}

struct DateCase {
    const char *keys;
    int year, month, day; // expected local date (month 1-12); year 0: expect -1
};

TEST(ReadDate, MidnightOfTheDate) {
    clock_set_time_zone("EST5EDT");
    const DateCase cases[] = {
        {"7\r4\r1976\r", 1976, 7, 4},
        {"7\r4\r76\r", 1976, 7, 4},
        {"1\r1\r51\r", 1951, 1, 1},
        {"1\r1\r50\r", 2050, 1, 1},
        {"1\r1\r0\r", 2000, 1, 1},
        {"1\r1\r100\r", 2000, 1, 1},
        {"1\r1\r1900\r", 1900, 1, 1},
        {"3\r\r2024\r", 2024, 2, 29},
        {"\r15\r2020\r", 2020, 1, 15},
        {"12\r31\r2037\r", 2037, 12, 31},
        {"1\r1\r101\r", 0, 0, 0},
        {"1\r1\r1899\r", 0, 0, 0},
        {"13\r", 0, 0, 0},
        {"1\r1\r\x1b", 0, 0, 0},
    };
    for (const DateCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        int64_t t = read_date(*prog);
        std::string name = testing::PrintToString(std::string(c.keys));
        if (c.year == 0) {
            EXPECT_EQ(t, -1) << name;
            continue;
        }
        struct tm d = local_date(t);
        EXPECT_EQ(d.tm_year + 1900, c.year) << name;
        EXPECT_EQ(d.tm_mon + 1, c.month) << name;
        EXPECT_EQ(d.tm_mday, c.day) << name;
        EXPECT_EQ(d.tm_hour, 0) << name; // midnight, in summer time too
        EXPECT_EQ(d.tm_min, 0) << name;
    }
}

// An empty year is year 0 of the broken-down time: 1900.
TEST(ReadDate, EmptyYearIs1900) {
    clock_set_time_zone("UTC0");
    auto prog = screen_program();
    script_keys(*prog, "1\r2\r\r");
    struct tm d = local_date(read_date(*prog));
    EXPECT_EQ(d.tm_year, 0);
    EXPECT_EQ(d.tm_mday, 2);
}

struct TimeCase {
    const char *keys;         // hour, minutes and seconds answers
    int hour, minute, second; // -1: expect -1
    int day;                  // day of month of the result
};

TEST(ReadTimeOfDay, KeepsTheDateAndSetsTheTime) {
    clock_set_time_zone("EST5EDT");
    struct tm given = {};
    given.tm_year = 2024 - 1900;
    given.tm_mon = 6;
    given.tm_mday = 15;
    given.tm_hour = 13;
    given.tm_min = 45;
    given.tm_sec = 10;
    given.tm_isdst = -1;
    int64_t base = clock_make_time(&given);
    const TimeCase cases[] = {
        {"14\r30\r5\r", 14, 30, 5, 15}, {"\r\r\r", 0, 0, 0, 15},  {"23\r60\r60\r", 0, 1, 0, 16},
        {"0\r0\r60\r", 0, 1, 0, 15},    {"24\r", -1, 0, 0, 0},    {"1\r61\r", -1, 0, 0, 0},
        {"1\r2\r61\r", -1, 0, 0, 0},    {"9\r\r\r", 9, 0, 0, 15},
    };
    for (const TimeCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        int64_t t = read_time_of_day(*prog, base);
        std::string name = testing::PrintToString(std::string(c.keys));
        if (c.hour < 0) {
            EXPECT_EQ(t, -1) << name;
            continue;
        }
        struct tm d = clock_local_time(t);
        EXPECT_EQ(d.tm_mday, c.day) << name;
        EXPECT_EQ(d.tm_hour, c.hour) << name;
        EXPECT_EQ(d.tm_min, c.minute) << name;
        EXPECT_EQ(d.tm_sec, c.second) << name;
    }
}

TEST(ReadTimeOfDay, EscEverywhereGivesMidnight) {
    clock_set_time_zone("EST5EDT");
    struct tm given = {};
    given.tm_year = 2001 - 1900;
    given.tm_mon = 2;
    given.tm_mday = 3;
    given.tm_hour = 18;
    given.tm_isdst = -1;
    int64_t base = clock_make_time(&given);
    given.tm_hour = 0;
    given.tm_isdst = -1;
    int64_t midnight = clock_make_time(&given);
    auto prog = screen_program();
    script_keys(*prog, "\x1b");
    script_keys(*prog, "\x1b", 1000);
    script_keys(*prog, "\x1b", 2000);
    EXPECT_EQ(read_time_of_day(*prog, base), midnight);
    EXPECT_EQ(status_line(*prog), "Time: [HH:MM:SS]  Hour:   Minutes:   Seconds:");
}

struct ChoiceCase {
    const char *keys;
    int result;
    const char *echo; // what the status line shows after the prompt
};

TEST(AskYesNo, WaitsForItsKeys) {
    const ChoiceCase cases[] = {
        {"y", 'Y', "Y"},
        {"N", 'N', "N"},
        {"\r", 0x0D, ""},
        {"\x1b", 0x1B, ""},
        {"x1\x1b[A\x1b[Bn", 'N', "N"}, // an arrow is ignored; Down's scan code is 'P'
        {"\x1b[17;2~\r", 0x0D, ""},    // Shift+F6's scan code 0x59 is 'Y': ignored whole
        {"\x1bOPy", 'Y', "Y"},
    };
    for (const ChoiceCase &c : cases) {
        auto prog = screen_program();
        con_printf(*prog, "Sure? [Y/n] ");
        script_keys(*prog, c.keys);
        EXPECT_EQ(ask_yes_no(*prog), c.result) << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(status_line(*prog), std::string("Sure? [Y/n]") + (*c.echo ? " " : "") + c.echo);
    }
}

TEST(AskFirstOrLast, EnterMeansLast) {
    const ChoiceCase cases[] = {
        {"f", 'F', "F"},    {"l", 'L', "L"},         {"\r", 'L', "L"},
        {"\x1b", 0x1B, ""}, {"xy\x1b[Df", 'F', "F"},
    };
    for (const ChoiceCase &c : cases) {
        auto prog = screen_program();
        script_keys(*prog, c.keys);
        EXPECT_EQ(ask_first_or_last(*prog), c.result)
            << testing::PrintToString(std::string(c.keys));
        EXPECT_EQ(status_line(*prog), std::string(" Use First or Last name as key? [F/L] [L]:") +
                                          (*c.echo ? " " : "") + c.echo);
    }
}

struct AbortCase {
    const char *first;  // the key that was waiting
    const char *answer; // the answer to the prompt ("" when none is asked)
    int result;
};

TEST(CheckAbort, AbortAndPause) {
    const AbortCase cases[] = {
        {"x", "", 0},      {"\x1b", "y", -1},     {"\x1b", "Y", -1}, {"\x1b", "n", 0},
        {"\x1b", "\r", 0}, {"\x1b", "\x1b[A", 0}, {"p", "x", 0},     {"P", "\r", 0},
        {"p", "\x1b", -1}, {"p", "\x1b[A", 0},    {"\x1b[B", "", 0}, // Down's scan code 0x50 is no
                                                                     // P
    };
    for (const AbortCase &c : cases) {
        auto prog = screen_program();
        con_printf(*prog, "Sorting  42%%");
        script_keys(*prog, c.first);
        if (*c.answer) script_keys(*prog, c.answer, 1000);
        std::string name = testing::PrintToString(std::string(c.first) + "|" + c.answer);
        EXPECT_EQ(check_abort(*prog), c.result) << name;
        // The prompt is gone; the progress text and the cursor are back.
        EXPECT_EQ(status_line(*prog), "Sorting  42%") << name;
        EXPECT_EQ(cursor_column(*prog), 13) << name;
        EXPECT_EQ(cursor_row(*prog), STATUS_ROW) << name;
        EXPECT_TRUE(prog->keys.script.empty()) << name;
    }
}

TEST(CheckAbort, ShowsItsPrompts) {
    auto prog = screen_program();
    std::vector<std::string> seen;
    watch_status_line(*prog, seen);
    con_printf(*prog, "Zap: ");
    script_keys(*prog, "p");
    script_keys(*prog, "\r", 1000);
    script_keys(*prog, "\x1b", 2000);
    script_keys(*prog, "y", 3000);
    EXPECT_EQ(check_abort(*prog), 0);
    EXPECT_TRUE(was_shown(seen, "Zap: --> Paused. Press Any Key..."));
    EXPECT_EQ(check_abort(*prog), -1);
    EXPECT_TRUE(was_shown(seen, "Zap: --> Abort? [y,N]"));
    EXPECT_EQ(status_line(*prog), "Zap:");
}

TEST(UpperCase, LettersOnly) {
    char text[] = "abc XYZ 123 \x84z{}`~";
    upper_case(text);
    EXPECT_STREQ(text, "ABC XYZ 123 \x84Z{}`~");
    char empty[] = "";
    upper_case(empty);
    EXPECT_STREQ(empty, "");
}

} // namespace
