#include "console/screen_output.h"
#include "platform/cp437.h"
#include "platform/pause.h"
#include "platform/terminal.h"
#include "program.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Attributes of this module.
constexpr uint8_t ATTR_CLEAR = 0x03;    // fill of clear_screen
constexpr uint8_t ATTR_INPUT = 0x0E;    // put_input_char
constexpr uint8_t ATTR_PLAIN = 0x07;    // the status line when cleared, console default
constexpr uint8_t ATTR_BORDER = 0x70;   // frame lines and corners
constexpr uint8_t ATTR_INTERIOR = 0x1A; // frame interior
constexpr uint8_t ATTR_DIM = 0x08;      // frame shadow, dimmed section numbers
constexpr uint8_t ATTR_MARKER = 0x03;   // marker above and below the current section number

// ---------------------------------------------------------------------------------------------
// Settings

OutputMethod output_method(const Program &prog) {
    uint16_t f = prog.config.option_flags;
    if (!(f & OPT_VIDEO_FORCED) || (f & (OPT_VIDEO_COLOR | OPT_VIDEO_MONO))) return OUTPUT_DIRECT;
    if (f & OPT_VIDEO_BIOS) return OUTPUT_BIOS;
    if (f & (OPT_VIDEO_DOS | OPT_VIDEO_DOS_VARIANT)) return OUTPUT_DOS;
    return OUTPUT_DIRECT; // forced without a mode counts as autodetect
}

// The capabilities of the terminal TERM names, read again only when TERM changed.
static const TerminalCaps &current_caps(ScreenState &s) {
    const char *term = std::getenv("TERM");
    std::string_view name = term ? term : "";
    if (!s.caps_known || name != s.caps_term) {
        s.caps = terminal_caps(term);
        s.caps_term = name;
        s.caps_known = true;
    }
    return s.caps;
}

bool screen_mono(Program &prog) {
    uint16_t f = prog.config.option_flags;
    if (f & OPT_VIDEO_FORCED) {
        if (f & OPT_VIDEO_COLOR) return false;
        if (f & OPT_VIDEO_MONO) return true;
    }
    return !terminal_has_colours(current_caps(prog.screen));
}

bool dos_ansi_output(const Program &prog) {
    return output_method(prog) == OUTPUT_DOS && (prog.frame.run_flags & RUN_ANSI_PRESENT);
}

ScreenImage *video_memory(Program &prog) {
    return &prog.screen.live_screen;
}

// True when characters go to the screen through the graphics table.
static bool converting(const Program &prog) {
    return (prog.config.option_flags & OPT_CONVERT_GRAPHICS) != 0;
}

// A character as it goes to the screen through show_image and show_image_dos.
static uint8_t screen_char(const Program &prog, uint8_t ch) {
    return converting(prog) ? graphics_table[ch] : ch;
}

// ---------------------------------------------------------------------------------------------
// The terminal

// Takes the real terminal: the emulated screen gets the terminal's size (at least 80 x 25),
// the renderer what the terminal can do and the character set of the locale. A terminal that
// cannot place the cursor is never taken: output stays plain lines.
static bool take_terminal(Program &prog) {
    ScreenState &s = prog.screen;
    const TerminalCaps &caps = current_caps(s);
    if (!caps.addressing) return false;
    int columns = TEXT_SCREEN_MIN_COLUMNS, rows = TEXT_SCREEN_MIN_ROWS;
    terminal_query_size(&columns, &rows);
    text_screen_resize(s.text, columns, rows);
    renderer_resize(s.renderer, columns, rows);
    s.renderer.cursor_style = caps.cursor_style;
    s.renderer.ascii = terminal_charset() == CHARSET_ASCII;
    s.renderer.ascii_table = graphics_table;
    s.renderer.least_columns = TEXT_SCREEN_MIN_COLUMNS;
    s.renderer.least_rows = TEXT_SCREEN_MIN_ROWS;
    return terminal_enter(s.renderer, s.text);
}

// True when the emulated screen reaches a terminal (a test's sink, or the real terminal, taken
// on first need). A batch run gives the terminal back and writes plain lines.
static bool screen_live(Program &prog) {
    prog.screen.child_output = false; // a screen operation: the child's output goes
    if (batch_mode(prog.frame)) {
        if (terminal_entered()) terminal_suspend();
        return false;
    }
    if (prog.screen.renderer.sink) return true;
    if (terminal_entered()) return true;
    return terminal_available() && take_terminal(prog);
}

// Follows a window-size change. A window that lost rows below the cursor loses them at the
// top instead, as a terminal does: the console text being written and the question waiting
// at the cursor (a report's More? on the last row of a taller window) stay in view.
static void follow_window_size(ScreenState &s, int columns, int rows) {
    int kept_rows = rows > TEXT_SCREEN_MIN_ROWS ? rows : TEXT_SCREEN_MIN_ROWS;
    while (s.text.cursor_y >= kept_rows && s.text.cursor_y > 0) {
        text_screen_scroll_up(s.text, 0x07);
        s.text.cursor_y--;
    }
    text_screen_resize(s.text, columns, rows);
    renderer_resize(s.renderer, columns, rows);
}

void screen_flush(Program &prog) {
    ScreenState &s = prog.screen;
    std::fflush(stdout);
    if (s.child_output) return; // the child's output stays until the next screen operation
    if (!screen_live(prog)) return;
    int columns, rows;
    if (!s.renderer.sink && terminal_take_resize() && terminal_query_size(&columns, &rows))
        follow_window_size(s, columns, rows);
    s.renderer.mono = screen_mono(prog);
    renderer_flush(s.renderer, s.text);
}

bool screen_too_small(const Program &prog) {
    return renderer_too_small(prog.screen.renderer);
}

void screen_suspend(Program &prog) {
    screen_flush(prog);
    prog.screen.child_output = false;
    terminal_suspend();
}

void screen_resume(Program &prog) {
    ScreenState &s = prog.screen;
    if (batch_mode(prog.frame)) return;
    bool held =
        s.renderer.sink || terminal_entered() || (terminal_available() && take_terminal(prog));
    if (!held) return;
    renderer_invalidate(s.renderer); // what the terminal shows is the child's
    s.child_output = true;
}

void pause_ms(Program &prog, int ms) {
    screen_flush(prog);
    if (!batch_mode(prog.frame)) platform_pause(ms);
}

// ---------------------------------------------------------------------------------------------
// The console: teletype output at the cursor with the sequences of an ANSI console driver

// Moves the cursor to the next row, scrolling at the last one.
static void line_feed(ScreenState &s) {
    if (s.text.cursor_y + 1 >= s.text.rows)
        text_screen_scroll_up(s.text, s.con_attr);
    else
        s.text.cursor_y++;
}

// Writes a glyph at the cursor and advances it, to the next row after the last column.
static void put_glyph(ScreenState &s, uint8_t ch) {
    TextScreen &t = s.text;
    *text_screen_cell(t, t.cursor_x, t.cursor_y) = TextCell{ch, s.con_attr};
    if (++t.cursor_x >= t.columns) {
        t.cursor_x = 0;
        line_feed(s);
    }
}

// The SGR colour number (0-7) as a PC colour.
static uint8_t pc_colour(int ansi) {
    return static_cast<uint8_t>(pc_ansi_colour(ansi & 7));
}

// "ESC [ ... m": the attribute of the following console output.
static void ansi_sgr(ScreenState &s, const int *p, int n) {
    for (int i = 0; i < std::max(n, 1); i++) {
        int v = n > 0 ? p[i] : 0;
        uint8_t &a = s.con_attr;
        if (v == 0)
            a = ATTR_PLAIN;
        else if (v == 1)
            a |= 0x08;
        else if (v == 5)
            a |= 0x80;
        else if (v == 7)
            a = static_cast<uint8_t>((a & 0x88) | 0x70);
        else if (v >= 30 && v <= 37)
            a = static_cast<uint8_t>((a & 0xF8) | pc_colour(v - 30));
        else if (v >= 40 && v <= 47)
            a = static_cast<uint8_t>((a & 0x8F) | pc_colour(v - 40) << 4);
    }
}

// "ESC [ 6 n": the real terminal answers with its cursor position on standard input, as an
// ANSI driver answers through the keyboard. The screen is flushed first so that the terminal's
// cursor stands where the emulated one does.
static void ansi_cursor_report(Program &prog) {
    if (!screen_live(prog)) return;
    screen_flush(prog);
    prog.screen.renderer.cursor_report_pending = true;
    renderer_flush(prog.screen.renderer, prog.screen.text);
}

// Carries out a complete "ESC [ params final" sequence.
static void ansi_execute(Program &prog, char final) {
    ScreenState &s = prog.screen;
    TextScreen &t = s.text;
    constexpr int MAX_PARAMS = 8;
    int p[MAX_PARAMS] = {};
    int n = 0; // index of the parameter being read; parameters past the last are dropped
    for (int i = 2; i < s.ansi_len - 1; i++) {
        char c = s.ansi_seq[i];
        if (c == '?') return; // private sequences are not a console driver's
        if (c == ';')
            n++;
        else if (c >= '0' && c <= '9' && n < MAX_PARAMS && p[n] < 1000)
            p[n] = p[n] * 10 + (c - '0');
    }
    n = s.ansi_len > 3 ? std::min(n + 1, MAX_PARAMS) : 0; // now the count of parameters
    int count = std::max(p[0], 1);
    switch (final) {
    case 'H':
    case 'f':
        text_screen_move_cursor(t, std::max(p[1], 1) - 1, std::max(p[0], 1) - 1);
        break;
    case 'A':
        text_screen_move_cursor(t, t.cursor_x, t.cursor_y - count);
        break;
    case 'B':
        text_screen_move_cursor(t, t.cursor_x, t.cursor_y + count);
        break;
    case 'C':
        text_screen_move_cursor(t, t.cursor_x + count, t.cursor_y);
        break;
    case 'D':
        text_screen_move_cursor(t, t.cursor_x - count, t.cursor_y);
        break;
    case 'J':
        if (p[0] == 2) {
            text_screen_clear(t, ' ', s.con_attr);
            text_screen_move_cursor(t, 0, 0);
        }
        break;
    case 'K':
        text_screen_fill(t, text_screen_index(t, t.cursor_x, t.cursor_y), t.columns - t.cursor_x,
                         ' ', s.con_attr);
        break;
    case 'm':
        ansi_sgr(s, p, n);
        break;
    case 's':
        s.saved_cursor_x = t.cursor_x;
        s.saved_cursor_y = t.cursor_y;
        break;
    case 'u':
        text_screen_move_cursor(t, s.saved_cursor_x, s.saved_cursor_y);
        break;
    case 'n':
        if (p[0] == 6) ansi_cursor_report(prog);
        break;
    default:
        break; // not one of the driver's: ignored
    }
}

static void console_put(Program &prog, uint8_t ch);

// Takes the next byte of an escape sequence; a byte that cannot belong to one ends it and is
// written as ordinary output.
static void ansi_feed(Program &prog, uint8_t ch) {
    ScreenState &s = prog.screen;
    bool introducer = s.ansi_len == 1 && ch == '[';
    bool inside = s.ansi_len >= 2 && ch >= 0x20 && ch <= 0x7E;
    if (!introducer && !inside) {
        s.ansi_len = 0;
        s.ansi_overflow = false;
        console_put(prog, ch);
        return;
    }
    if (s.ansi_len < static_cast<int>(sizeof s.ansi_seq))
        s.ansi_seq[s.ansi_len++] = static_cast<char>(ch);
    else
        s.ansi_overflow = true; // too long for any sequence the driver knows: swallowed
    if (!introducer && s.ansi_len >= 3 && ch >= 0x40) {
        if (!s.ansi_overflow) ansi_execute(prog, static_cast<char>(ch));
        s.ansi_len = 0;
        s.ansi_overflow = false;
    }
}

// One byte of console output.
static void console_put(Program &prog, uint8_t ch) {
    ScreenState &s = prog.screen;
    TextScreen &t = s.text;
    if (s.ansi_len > 0) {
        ansi_feed(prog, ch);
        return;
    }
    switch (ch) {
    case 0x1B:
        s.ansi_seq[0] = 0x1B;
        s.ansi_len = 1;
        break;
    case '\r':
        t.cursor_x = 0;
        break;
    case '\n': // C's text-mode output: a new line starts at column 1
        t.cursor_x = 0;
        line_feed(s);
        break;
    case '\b':
        if (t.cursor_x > 0) t.cursor_x--;
        break;
    case '\t':
        do
            put_glyph(s, ' ');
        while (t.cursor_x % 8 != 0);
        break;
    case '\a':
        s.renderer.bell_pending = true;
        break;
    default:
        put_glyph(s, ch);
    }
}

// Console bytes of our own (cursor and erase sequences) on the emulated screen.
static void console_sequence(Program &prog, const char *text) {
    screen_live(prog);
    for (const char *p = text; *p; p++)
        console_put(prog, static_cast<uint8_t>(*p));
}

// Plain text: code page 437 as UTF-8 (as ASCII look-alikes with ascii), the console controls
// as they are; with crlf a new line is CR LF (a terminal in raw mode does not add the CR).
static std::string plain_text(const char *data, size_t size, bool crlf, bool ascii = false) {
    std::string out;
    out.reserve(size);
    char glyph[4];
    for (size_t i = 0; i < size; i++) {
        uint8_t ch = static_cast<uint8_t>(data[i]);
        if (ch == '\n' && crlf)
            out += "\r\n";
        else if (ch == '\n' || ch == '\r' || ch == '\b' || ch == '\t' || ch == '\a')
            out += static_cast<char>(ch);
        else if (ascii)
            out += cp437_ascii(graphics_table[ch]);
        else
            out.append(glyph, static_cast<size_t>(cp437_utf8(ch, glyph)));
    }
    return out;
}

// Text from outside as glyphs only: UTF-8, or ASCII look-alikes with ascii.
static std::string glyph_text(const char *data, size_t size, bool ascii) {
    if (!ascii) return cp437_to_utf8(std::string_view(data, size));
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; i++)
        out += cp437_ascii(graphics_table[static_cast<uint8_t>(data[i])]);
    return out;
}

// Plain text on standard output.
static void plain_write(const std::string &out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Bytes of text at the cursor: console controls and driver sequences obeyed, or with glyphs
// every byte shown as its PC symbol (record text, which must never steer the console).
static void console_text(Program &prog, const char *data, size_t size, bool glyphs) {
    ScreenState &s = prog.screen;
    if (glyphs) {
        s.ansi_len = 0; // a sequence never runs on into record text
        s.ansi_overflow = false;
    }
    if (s.child_output) { // plain lines below the child's output, at the terminal's cursor
        std::fflush(stdout);
        renderer_send(s.renderer, glyphs ? glyph_text(data, size, s.renderer.ascii)
                                         : plain_text(data, size, true, s.renderer.ascii));
    }
    bool live = s.child_output || screen_live(prog);
    if (!live)
        plain_write(glyphs ? cp437_to_utf8(std::string_view(data, size))
                           : plain_text(data, size, false));
    // The emulated screen follows the text in either case, so that the cursor is known.
    for (size_t i = 0; i < size; i++) {
        uint8_t ch = static_cast<uint8_t>(data[i]);
        if (glyphs)
            put_glyph(s, ch);
        else
            console_put(prog, ch);
    }
    if (!live || s.child_output)
        s.renderer.bell_pending = false; // rung with the text already
    else if (renderer_flush_due(s.renderer))
        screen_flush(prog); // progress of long loops shows while they run
}

void con_write(Program &prog, const char *data, size_t size) {
    console_text(prog, data, size, false);
}

void con_progress(Program &prog, int percent) {
    if (percent < 0 || percent > 999) {
        con_printf(prog, "%3i%%\b\b\b\b", percent);
        return;
    }
    char text[8] = {' ', ' ', ' ', '%', '\b', '\b', '\b', '\b'};
    int at = 2;
    do {
        text[at--] = static_cast<char>('0' + percent % 10);
        percent /= 10;
    } while (percent > 0);
    // A pass over every record shows this a hundred times: on the screen, away from its right
    // edge, the four cells are written straight in, the cursor staying where it is, as the
    // text and its backspaces would leave them.
    ScreenState &s = prog.screen;
    TextScreen &t = s.text;
    if (!s.child_output && s.ansi_len == 0 && screen_live(prog) && t.cursor_x + 4 < t.columns &&
        t.cursor_y < t.rows) {
        for (int i = 0; i < 4; i++)
            *text_screen_cell(t, t.cursor_x + i, t.cursor_y) =
                TextCell{static_cast<uint8_t>(text[i]), s.con_attr};
        if (renderer_flush_due(s.renderer)) screen_flush(prog);
        return;
    }
    con_write(prog, text, sizeof text);
}

void con_glyphs(Program &prog, const char *data, size_t size) {
    console_text(prog, data, size, true);
}

bool console_plain(Program &prog) {
    return !prog.screen.child_output && !screen_live(prog);
}

// Formats like vsnprintf into a string; args itself is left unread.
static std::string format_text(const char *format, va_list args) {
    va_list first, again;
    va_copy(first, args);
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, first);
    va_end(first);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        out.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

int con_printf(Program &prog, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = format_text(format, args);
    va_end(args);
    con_write(prog, out.data(), out.size());
    return static_cast<int>(out.size());
}

// The end of the conversion that starts at the '%' at p: past its flags, width, precision,
// length and conversion character.
static const char *conversion_end(const char *p) {
    p++;
    while (*p && std::strchr("-+ #0'", *p))
        p++;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*' || *p == '.'))
        p++;
    while (*p && std::strchr("hlLqjzt", *p))
        p++;
    return *p ? p + 1 : p;
}

// The length of the text that the first prefix bytes of format give with args (the
// arguments past those conversions are ignored, as printf ignores surplus arguments).
static size_t prefix_length(const char *format, size_t prefix, va_list args) {
    std::string head(format, prefix);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, head.c_str(), again);
    va_end(again);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int con_glyph_printf(Program &prog, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = format_text(format, args);
    // The format's own text goes to the console as it is; what each conversion made of its
    // value goes as glyphs. Its place in out is told by formatting the format up to its end.
    std::string literal;
    size_t done = 0;
    for (const char *p = format; *p;) {
        if (*p != '%' || p[1] == '%') {
            literal += *p;
            p += *p == '%' ? 2 : 1;
            continue;
        }
        const char *end = conversion_end(p);
        con_write(prog, literal.data(), literal.size());
        done += literal.size();
        literal.clear();
        size_t upto =
            std::min(prefix_length(format, static_cast<size_t>(end - format), args), out.size());
        if (upto > done) con_glyphs(prog, out.data() + done, upto - done);
        done = std::max(done, upto);
        p = end;
    }
    con_write(prog, literal.data(), literal.size());
    va_end(args);
    return static_cast<int>(out.size());
}

// ---------------------------------------------------------------------------------------------
// The output methods

// Copies an image into an ordinary image, characters converted as they would be on screen.
static void copy_image(const Program &prog, const ScreenImage &source, ScreenImage &target) {
    for (int i = 0; i < IMAGE_COLUMNS * IMAGE_ROWS; i++) {
        target.cells[i * 2] = screen_char(prog, source.cells[i * 2]);
        target.cells[i * 2 + 1] = source.cells[i * 2 + 1];
    }
}

void show_image(Program &prog, const ScreenImage *source, ScreenImage *target) {
    if (!source || !target) {
        con_printf(prog, "NULL Pointer!");
        pause_ms(prog, 1000);
        return;
    }
    if (target != video_memory(prog)) {
        copy_image(prog, *source, *target);
        return;
    }
    screen_live(prog);
    // Direct and BIOS writes land the same cells: 80 per row, each row of the image under the
    // previous one; on a wider screen the columns beyond 80 stay as they were. The renderer
    // hides the cursor while it sends them.
    TextScreen &t = prog.screen.text;
    for (int row = 0; row < IMAGE_ROWS; row++) {
        for (int column = 0; column < IMAGE_COLUMNS; column++) {
            const uint8_t *cell = &source->cells[(row * IMAGE_COLUMNS + column) * 2];
            *text_screen_cell(t, column, row) = TextCell{screen_char(prog, cell[0]), cell[1]};
        }
    }
    text_screen_move_cursor(t, 0, STATUS_ROW - 1);
}

void show_image_dos(Program &prog, const ScreenImage *source) {
    if (!source) return;
    screen_live(prog);
    ScreenState &s = prog.screen;
    // Record text is written as glyphs: a byte of the image never acts as a console control.
    for (int row = 1; row < IMAGE_ROWS; row++) {
        for (int column = 1; column < IMAGE_COLUMNS; column++)
            put_glyph(s, screen_char(prog, image_char(*source, column, row)));
        console_put(prog, '\r');
        console_put(prog, '\n');
    }
}

void present_work_image(Program &prog) {
    if (output_method(prog) == OUTPUT_DOS) {
        console_sequence(prog, (prog.frame.run_flags & RUN_ANSI_PRESENT) ? "\x1b[H" : "\n");
        show_image_dos(prog, &prog.screen.work_image);
    } else {
        show_image(prog, &prog.screen.work_image, video_memory(prog));
    }
    clear_status_line(prog);
}

void image_paint(Program &prog, int column, int row, uint8_t attribute, int count,
                 ScreenImage *image) {
    if (image != video_memory(prog)) {
        image_paint(column, row, attribute, count, image);
        return;
    }
    screen_live(prog);
    TextScreen &t = prog.screen.text;
    if (column < 1 || row < 1 || row > t.rows || count <= 0) return;
    if (output_method(prog) == OUTPUT_BIOS) {
        // Through the BIOS, cell by cell: read the character, write it back recoloured.
        int last = std::min(column + count - 1, IMAGE_COLUMNS);
        for (int c = column; c <= last; c++)
            text_screen_cell(t, c - 1, row - 1)->attr = attribute;
        return;
    }
    int first = (row - 1) * t.columns + (column - 1);
    int end = std::min(first + count, static_cast<int>(t.cells.size()));
    for (int i = first; i < end; i++)
        t.cells[i].attr = attribute;
}

// ---------------------------------------------------------------------------------------------
// Cursor, clearing, queries

void goto_cell(Program &prog, int column, int row) {
    if (dos_ansi_output(prog)) {
        char seq[32];
        std::snprintf(seq, sizeof seq, "\x1b[%u;%uH", static_cast<unsigned>(row),
                      static_cast<unsigned>(column));
        console_sequence(prog, seq);
    }
    screen_live(prog);
    text_screen_move_cursor(prog.screen.text, column - 1, row - 1);
}

void clear_screen(Program &prog) {
    if (prog.frame.run_flags & RUN_ANSI_PRESENT) console_sequence(prog, "\x1b[2J");
    screen_live(prog);
    text_screen_clear(prog.screen.text, ' ', ATTR_CLEAR);
    text_screen_move_cursor(prog.screen.text, 0, 0);
}

void clear_to_line_end(Program &prog) {
    screen_live(prog);
    TextScreen &t = prog.screen.text;
    text_screen_fill(t, text_screen_index(t, t.cursor_x, t.cursor_y), t.columns - t.cursor_x, ' ',
                     ATTR_PLAIN);
}

void clear_status_line(Program &prog) {
    goto_cell(prog, 1, STATUS_ROW);
    if (dos_ansi_output(prog)) {
        char seq[32];
        std::snprintf(seq, sizeof seq, "\x1b[%u;1H\x1b[K", static_cast<unsigned>(STATUS_ROW));
        console_sequence(prog, seq);
    }
    clear_to_line_end(prog);
}

int screen_columns(Program &prog) {
    int columns = prog.screen.text.columns;
    return columns >= 40 && columns <= 160 ? columns : 80;
}

int screen_rows(Program &prog) {
    int rows = prog.screen.text.rows;
    return rows >= 20 && rows <= 60 ? rows : 25;
}

int cursor_column(Program &prog) {
    return prog.screen.text.cursor_x + 1;
}

int cursor_row(Program &prog) {
    return prog.screen.text.cursor_y + 1;
}

void put_input_char(Program &prog, int column, int row, uint8_t ch) {
    screen_live(prog);
    TextScreen &t = prog.screen.text;
    TextCell *cell = text_screen_cell(t, column - 1, row - 1);
    if (!cell) return;
    *cell = TextCell{ch, ATTR_INPUT};
    text_screen_move_cursor(t, column - 1, row - 1);
}

void set_cursor_shape(Program &prog, bool block) {
    ScreenState &s = prog.screen;
    if (!s.cursor_shape_known) {
        uint8_t start = s.text.cursor_start, end = s.text.cursor_end;
        if (end < 7) end = 7;
        if (start < 6) start = static_cast<uint8_t>(end - 1);
        s.normal_cursor_start = start;
        s.normal_cursor_end = end;
        s.cursor_shape_known = true;
    }
    s.text.cursor_start = block ? 0 : s.normal_cursor_start;
    s.text.cursor_end = s.normal_cursor_end;
}

void set_blink_mode(Program &prog) {
    prog.screen.text.blink = true;
}

uint8_t screen_char_at(Program &prog, int column, int row) {
    const TextCell *cell = text_screen_cell(prog.screen.text, column - 1, row - 1);
    return cell ? cell->ch : 0;
}

uint8_t screen_attr_at(Program &prog, int column, int row) {
    const TextCell *cell = text_screen_cell(prog.screen.text, column - 1, row - 1);
    return cell ? cell->attr : 0;
}

std::string screen_text_at(Program &prog, int column, int row, int count) {
    std::string text;
    for (int c = column; c < column + count; c++) {
        const TextCell *cell = text_screen_cell(prog.screen.text, c - 1, row - 1);
        if (!cell) break;
        text += static_cast<char>(cell->ch);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The frame

// The cell of a screen section's number, or false for a section without one.
bool section_number_cell(int section, int &column, int &row) {
    switch (section) {
    case 1:
        column = 1, row = 3;
        return true;
    case 2:
    case 5:
        column = 1, row = 12;
        return true;
    case 3:
        column = 1, row = 19;
        return true;
    case 4:
        column = 42, row = 19;
        return true;
    default:
        return false;
    }
}

// Dims the section numbers, marks the given section and dims every label.
static void dim_sections(int section, ScreenImage *image) {
    static const int NUMBER_CELLS[5][2] = {{75, 1}, {1, 3}, {1, 12}, {1, 19}, {42, 19}};
    for (const auto &cell : NUMBER_CELLS)
        image_paint(cell[0], cell[1], ATTR_DIM, 1, image);
    int column, row;
    if (section_number_cell(section, column, row)) {
        for (int r : {row - 1, row + 1}) {
            image_printf(column, r, image, "\xB1");
            image_paint(column, r, ATTR_MARKER, 1, image);
        }
    }
    highlight_labels(NO_SECTION, image);
}

int draw_frame(Program &prog, int section, int left, int top, int right, int bottom, bool shadow) {
    ScreenImage *image = &prog.screen.work_image;
    dim_sections(section, image);
    if (left >= right || top >= bottom) return 1;
    int w = right - left - 1;
    std::string line(static_cast<size_t>(w), '\xCD');
    std::string blank(static_cast<size_t>(w), ' ');
    image_printf(left, top, image, "\xC9%s\xBB", line.c_str());
    image_paint(left, top, ATTR_BORDER, right - left + 1, image);
    for (int row = top + 1; row < bottom; row++) {
        image_printf(left, row, image, "\xBA%s\xBA", blank.c_str());
        image_paint(left + 1, row, ATTR_INTERIOR, w, image);
        image_paint(left, row, ATTR_BORDER, 1, image);
        image_paint(right, row, ATTR_BORDER, 1, image);
    }
    image_printf(left, bottom, image, "\xC8%s\xBC", line.c_str());
    image_paint(left, bottom, ATTR_BORDER, right - left + 1, image);
    if (shadow) {
        for (int row = top + 1; row <= bottom; row++)
            image_paint(right + 1, row, ATTR_DIM, 2, image);
        image_paint(left + 2, bottom + 1, ATTR_DIM, right - left + 1, image);
    }
    return 0;
}

std::string screen_unusable(const Program &prog) {
    if (prog.keys.scripted || prog.screen.renderer.sink || terminal_can_address()) return "";
    const char *term = std::getenv("TERM");
    return std::string("a terminal that can place the cursor: TERM=") + (term ? term : "") +
           " cannot";
}
