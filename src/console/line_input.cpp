#include "console/line_input.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "platform/text_case.h"
#include "program.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

constexpr int KEY_CTRL_L = 0x0C;

// Characters after which capitalise 1 starts a new word.
bool starts_word(char c) {
    return c == ' ' || c == '.' || c == ',' || c == '\\' || c == '/';
}

// One edit of the screen editor.
struct LineEdit {
    char *text = nullptr; // working copy, limit + 1 bytes
    int length = 0;       // characters in text
    int limit = 0;        // the most characters: size - 1
    int cursor = 0;       // index of the character under the cursor
    int first = 0;        // index of the first character the window shows
    int width = 0;        // cells of the window
    int column = 0;       // the window's first cell
    int row = 0;
    bool insert = false;  // insert mode (block cursor) or overwrite mode
    bool changed = false; // the text was edited
    bool redraw = true;   // the window must be drawn again
};

// Largest offset of the cursor in the window: one past its right edge only when the text is
// full and the cursor sits behind its last character.
int last_offset(const LineEdit &e) {
    return e.cursor == e.limit ? e.width : e.width - 1;
}

// Scrolls the window so that the cursor lies inside it.
void keep_cursor_visible(LineEdit &e) {
    if (e.cursor < e.first) {
        e.first = e.cursor;
        e.redraw = true;
    }
    if (e.cursor - e.first > last_offset(e)) {
        e.first = e.cursor - last_offset(e);
        e.redraw = true;
    }
}

// Draws the visible characters and clears the rest of the screen row.
void draw_window(Program &prog, LineEdit &e) {
    int shown = 0;
    while (shown < e.width && e.first + shown < e.length) {
        put_input_char(prog, e.column + shown, e.row,
                       static_cast<uint8_t>(e.text[e.first + shown]));
        shown++;
    }
    goto_cell(prog, e.column + shown, e.row);
    clear_to_line_end(prog);
    e.redraw = false;
}

// Removes count characters at index at.
void delete_chars(LineEdit &e, int at, int count) {
    std::memmove(e.text + at, e.text + at + count, static_cast<size_t>(e.length - at - count));
    e.length -= count;
    e.changed = e.redraw = true;
}

// An extended key of the screen editor.
void edit_extended(Program &prog, LineEdit &e, int scan) {
    switch (scan) {
    case SCAN_RIGHT:
        if (e.cursor < e.length) e.cursor++;
        break;
    case SCAN_LEFT:
        if (e.cursor > 0) e.cursor--;
        break;
    case SCAN_HOME:
        e.cursor = e.first = 0;
        e.redraw = true;
        break;
    case SCAN_END:
        e.cursor = e.length;
        e.first = e.length > last_offset(e) ? e.length - last_offset(e) : 0;
        e.redraw = true;
        break;
    case SCAN_DEL:
        if (e.cursor < e.length) delete_chars(e, e.cursor, 1);
        break;
    case SCAN_INS:
        e.insert = !e.insert;
        set_cursor_shape(prog, e.insert);
        break;
    case SCAN_F6:
        if (e.cursor < e.length) delete_chars(e, e.cursor, e.length - e.cursor);
        break;
    default:
        break;
    }
    keep_cursor_visible(e);
}

// A character from 0x20 up typed in the screen editor; first_key when no key came before.
void edit_char(LineEdit &e, int c, bool first_key, int capitalise) {
    if (c == ' ' && e.cursor == e.length && e.length > 0 && e.text[e.length - 1] == ' ') return;
    if (e.cursor >= e.limit) return;
    if (first_key && e.cursor == e.first) { // typing at once replaces the old value
        e.length = 0;
        e.changed = e.redraw = true;
    }
    if (e.cursor == e.first ||
        (capitalise == 1 && e.cursor > 0 && starts_word(e.text[e.cursor - 1])))
        c = upper_char(c);
    if (e.insert && e.length < e.limit) {
        std::memmove(e.text + e.cursor + 1, e.text + e.cursor,
                     static_cast<size_t>(e.length - e.cursor));
        e.length++;
    } else if (e.cursor == e.length) {
        e.length++;
    }
    e.text[e.cursor++] = static_cast<char>(c);
    e.changed = e.redraw = true;
    keep_cursor_visible(e);
}

// Copies a confirmed text into the caller's buffer: its first size - 1 bytes are cleared, and
// a text of exactly one blank becomes empty (how a field is cleared).
void store_text(char *buffer, int size, const char *text, int length) {
    if (length == 1 && text[0] == ' ') length = 0;
    std::memset(buffer, 0, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
}

// The editor of the direct and BIOS methods: the text shown in a window that scrolls sideways.
int screen_editor(Program &prog, int column, int row, char *buffer, int size, int capitalise) {
    LineEdit e;
    e.limit = size - 1;
    e.width = 79 - column < e.limit ? 79 - column : e.limit;
    if (e.width < 1) return -1; // no room on the row
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!copy) {
        fatal_exit(prog, WARN_MEMORY);
        return -1;
    }
    e.text = copy.get();
    e.length = static_cast<int>(strnlen(buffer, static_cast<size_t>(e.limit)));
    std::memcpy(e.text, buffer, static_cast<size_t>(e.length));
    e.column = column;
    e.row = row;
    set_cursor_shape(prog, false);
    for (int keys = 0;; keys++) {
        if (e.length == e.limit && e.insert) {
            e.insert = false;
            set_cursor_shape(prog, false);
        }
        if (e.redraw) draw_window(prog, e);
        goto_cell(prog, column + e.cursor - e.first, row);
        int c = get_key_raw(prog);
        if (c == 0) {
            edit_extended(prog, e, get_key_raw(prog));
        } else if (c == KEY_ENTER) {
            break;
        } else if (c == KEY_ESC) {
            set_cursor_shape(prog, false);
            return -1;
        } else if (c == KEY_BACKSPACE) {
            if (e.cursor > e.first) { // nothing in the window's first cell, even when scrolled
                delete_chars(e, e.cursor - 1, 1);
                e.cursor--;
            }
        } else if (c >= 0x20) {
            edit_char(e, c, keys == 0, capitalise);
        }
    }
    set_cursor_shape(prog, false);
    if (!e.changed) return 0;
    store_text(buffer, size, e.text, e.length);
    return 1;
}

// The editor of the DOS method: an entry typed at the cursor and echoed, the old value unseen.
int teletype_editor(Program &prog, char *buffer, int size, int capitalise) {
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!text) {
        fatal_exit(prog, WARN_MEMORY);
        return -1;
    }
    int length = 0;
    for (;;) {
        int c = get_key_raw(prog);
        if (c == 0) {
            get_key_raw(prog); // an extended key is ignored whole
            continue;
        }
        if (c == KEY_ESC) return -1;
        if (c == KEY_ENTER && length == 0) return 0;
        if (c == KEY_ENTER || c == KEY_CTRL_L)
            break; // Ctrl+L also confirms an empty entry: the field is cleared
        if (c == KEY_BACKSPACE) {
            if (length > 0) {
                length--;
                con_printf(prog, "\b \b");
            }
            continue;
        }
        if (c < 0x20 || (c == ' ' && length > 0 && text[length - 1] == ' ')) continue;
        if (length >= size - 1) continue;
        if (length == 0 || (capitalise == 1 && starts_word(text[length - 1]))) c = upper_char(c);
        text[length++] = static_cast<char>(c);
        con_printf(prog, "%c", c);
    }
    store_text(buffer, size, text.get(), length);
    return 1;
}

// Reads up to max_digits digits; -1 for Esc, -2 for an empty Enter, else the value's low 32
// bits.
int64_t read_digits(Program &prog, int max_digits) {
    uint32_t value = 0;
    int digits = 0;
    char typed[10];
    for (;;) {
        int c = get_key_raw(prog);
        if (c == 0) {
            get_key_raw(prog); // extended keys are ignored whole
        } else if (c == KEY_ESC) {
            return -1;
        } else if (c == KEY_ENTER) {
            if (digits == 0) return -2;
            break;
        } else if (c == KEY_BACKSPACE) {
            if (digits > 0) {
                digits--;
                con_printf(prog, "\b \b");
            }
        } else if (c >= '0' && c <= '9' && digits < max_digits) {
            typed[digits++] = static_cast<char>(c);
            con_printf(prog, "%c", c);
        }
    }
    for (int i = 0; i < digits; i++)
        value = value * 10 + static_cast<uint32_t>(typed[i] - '0'); // wraps as 32 bits do
    return value;
}

// Reads one part of a date or time: the number, 0 for Esc or an empty entry.
int read_part(Program &prog) {
    int n = read_number(prog);
    return n < 0 ? 0 : n;
}

// Month and day questions of the date readers; false after " Huh? ".
bool read_month_and_day(Program &prog, int *month, int *day) {
    con_printf(prog, "(Numeric Only) ");
    con_printf(prog, " Month: ");
    int m = read_number(prog);
    if (m >= 0 && (m < 1 || m > 12)) {
        con_printf(prog, " Huh? ");
        return false;
    }
    con_printf(prog, "  Day: ");
    int d = read_number(prog);
    if (d >= 0 && (d < 1 || d > 31)) {
        con_printf(prog, " Huh? ");
        return false;
    }
    *month = m < 0 ? 0 : m;
    *day = d < 0 ? 0 : d;
    return true;
}

// Goes back to where a prompt began and erases it.
void erase_prompt(Program &prog, int column, int row) {
    goto_cell(prog, column, row);
    clear_to_line_end(prog);
    if (dos_ansi_output(prog)) con_printf(prog, "\x1b[K");
}

} // namespace

int edit_line(Program &prog, int column, int row, char *buffer, int size, int capitalise) {
    if (buffer == nullptr || size <= 0) return -1;
    drain_keys(prog);
    if (output_method(prog) != OUTPUT_DOS)
        return screen_editor(prog, column, row, buffer, size, capitalise);
    if (size > 79 - column) size = 80 - column;
    if (size <= 0) return -1;
    return teletype_editor(prog, buffer, size, capitalise);
}

int read_number(Program &prog) {
    int64_t n = read_digits(prog, 5);
    return n < 0 ? static_cast<int>(n) : static_cast<int>(n & 0xFFFF);
}

int32_t read_long(Program &prog) {
    int64_t n = read_digits(prog, 10);
    return n < 0 ? static_cast<int32_t>(n) : static_cast<int32_t>(static_cast<uint32_t>(n));
}

int read_date_parts(Program &prog, DateParts &date) {
    date = DateParts{};
    int month, day;
    if (!read_month_and_day(prog, &month, &day)) return -1;
    date.month = month;
    date.day = day;
    con_printf(prog, "  Year: ");
    int year = read_number(prog);
    if (year == -1) return -1;
    if (year == -2)
        year = 0;
    else if (year <= 10)
        year += 2000;
    else if (year <= 200)
        year += 1900;
    else if (year < 1800) {
        con_printf(prog, " Incorrect Year Format! ");
        return -1;
    }
    date.year = year;
    return 1;
}

int64_t read_date(Program &prog) {
    struct tm t = {};
    int month, day;
    if (!read_month_and_day(prog, &month, &day)) return -1;
    if (month > 0) t.tm_mon = month - 1;
    t.tm_mday = day; // an empty day is day 0: the last day of the month before
    con_printf(prog, "  Year: ");
    int year = read_number(prog);
    if (year == -1) return -1;
    if (year >= 0) {
        if (year <= 50)
            year += 2000;
        else if (year <= 100)
            year += 1900;
        else if (year < 1900) {
            con_printf(prog, " Incorrect Year Format! ");
            return -1;
        }
        t.tm_year = year - 1900;
    }
    t.tm_isdst = -1; // midnight as the local clock shows it, summer time or not
    return clock_make_time(&t);
}

int64_t read_time_of_day(Program &prog, int64_t time) {
    struct tm t = clock_local_time(time);
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    con_printf(prog, "Time: [HH:MM:SS] ");
    con_printf(prog, " Hour: ");
    int hour = read_part(prog);
    if (hour > 23) {
        con_printf(prog, " Huh? ");
        return -1;
    }
    con_printf(prog, "  Minutes: ");
    int minutes = read_part(prog);
    if (minutes > 60) {
        con_printf(prog, " Huh? ");
        return -1;
    }
    con_printf(prog, "  Seconds: ");
    int seconds = read_part(prog);
    if (seconds > 60) {
        con_printf(prog, " Huh? ");
        return -1;
    }
    t.tm_hour = hour;
    t.tm_min = minutes;
    t.tm_sec = seconds; // 60 carries into the next minute
    t.tm_isdst = -1;
    return clock_make_time(&t);
}

int read_choice(Program &prog, const char *keys) {
    for (;;) {
        int c = get_plain_key(prog);
        if (c != 0 && (c == KEY_ENTER || c == KEY_ESC || std::strchr(keys, c))) return c;
    }
}

int ask_yes_no(Program &prog) {
    int c = read_choice(prog, "YN");
    if (c == 'Y' || c == 'N') con_printf(prog, "%c", c);
    return c;
}

int ask_first_or_last(Program &prog) {
    con_printf(prog, " Use First or Last name as key? [F/L] [L]: ");
    int c = read_choice(prog, "FL");
    if (c == KEY_ESC) return c;
    if (c == KEY_ENTER) c = 'L';
    con_printf(prog, "%c", c);
    return c;
}

int check_abort(Program &prog) {
    int c = get_plain_key(prog);
    if (c != KEY_ESC && c != 'P') return 0;
    int column = cursor_column(prog);
    int row = cursor_row(prog);
    int result = 0;
    if (c == KEY_ESC) {
        con_printf(prog, "--> Abort? [y,N] ");
        if (get_plain_key(prog) == 'Y') result = -1;
    } else {
        con_printf(prog, "--> Paused. Press Any Key... ");
        if (get_plain_key(prog) == KEY_ESC) result = -1;
    }
    erase_prompt(prog, column, row);
    return result;
}

void upper_case(char *text) {
    upper_field(text, std::strlen(text));
}
