#include "platform/terminal.h"
#include "platform/break_guard.h"
#include "platform/clock.h"
#include "platform/cp437.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// The renderer

// Appends a decimal number.
static void put_number(std::string &out, int n) {
    char digits[12];
    int len = std::snprintf(digits, sizeof digits, "%d", n);
    out.append(digits, static_cast<size_t>(len));
}

// Appends the cursor position sequence for 0-based (x, y).
static void put_goto(std::string &out, int x, int y) {
    out += "\x1b[";
    put_number(out, y + 1);
    if (x > 0) {
        out += ';';
        put_number(out, x + 1);
    }
    out += 'H';
}

// Appends the cursor forward sequence for n > 0 cells.
static void put_forward(std::string &out, int n) {
    out += "\x1b[";
    if (n > 1) put_number(out, n);
    out += 'C';
}

// The SGR parameters of a PC attribute in colour: foreground, background and blink, each of
// which can be set alone. Bit 7 is blink or a bright background.
struct ColourPen {
    int fg, bg;
    bool blink;
};

static ColourPen colour_pen(uint8_t attr, bool blink) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool high = (attr & 0x80) != 0;
    ColourPen p;
    p.fg = fg < 8 ? 30 + pc_ansi_colour(fg) : 90 + pc_ansi_colour(fg - 8);
    p.bg = high && !blink ? 100 + pc_ansi_colour(bg) : 40 + pc_ansi_colour(bg);
    p.blink = high && blink;
    return p;
}

// Appends ";n".
static void put_param(std::string &params, int n) {
    params += ';';
    put_number(params, n);
}

// Appends the shorter of two SGR parameter lists (each begins with ';').
static void put_sgr(std::string &out, const std::string &changes, const std::string &reset) {
    const std::string &p = changes.empty() || reset.size() < changes.size() ? reset : changes;
    out += "\x1b[";
    out.append(p, 1, std::string::npos);
    out += 'm';
}

// Appends the SGR sequence that takes the terminal from attribute from (-1 unknown) to attr
// in colour: 16 colours, bit 7 blink or bright background. Either only the parts that change,
// or a reset and every part, whichever is shorter.
static void put_colour_sgr(std::string &out, int from, uint8_t attr, bool blink) {
    ColourPen to = colour_pen(attr, blink);
    std::string changes, reset = ";0";
    put_param(reset, to.fg);
    put_param(reset, to.bg);
    if (to.blink) reset += ";5";
    if (from >= 0) {
        ColourPen was = colour_pen(static_cast<uint8_t>(from), blink);
        if (was.fg != to.fg) put_param(changes, to.fg);
        if (was.bg != to.bg) put_param(changes, to.bg);
        if (was.blink != to.blink) changes += to.blink ? ";5" : ";25";
        if (changes.empty()) return;
    }
    put_sgr(out, changes, reset);
}

// How a PC attribute looks on a monochrome screen, the way the monochrome adapter showed it: a
// light-grey background is reverse video, foreground 1 is underlined, bit 3 is intensity; a
// black foreground (invisible there) is shown dim so that the dimmed labels and shadows stay
// readable.
struct MonoPen {
    bool reverse, bold, dim, underline, blink;
};

static MonoPen mono_pen(uint8_t attr, bool blink) {
    int fg = attr & 0x07;
    int bg = (attr >> 4) & 0x07;
    MonoPen p;
    p.reverse = bg == 7;
    p.dim = bg != 7 && fg == 0;
    p.underline = bg != 7 && fg == 1;
    p.bold = (attr & 0x08) && !p.dim;
    p.blink = (attr & 0x80) && blink;
    return p;
}

// Appends the SGR sequence that takes the terminal from attribute from (-1 unknown) to attr
// on a monochrome screen: only the parts that change, or a reset and the parts that are on.
static void put_mono_sgr(std::string &out, int from, uint8_t attr, bool blink) {
    MonoPen to = mono_pen(attr, blink);
    std::string changes, reset = ";0";
    if (to.reverse) reset += ";7";
    if (to.dim) reset += ";2";
    if (to.underline) reset += ";4";
    if (to.bold) reset += ";1";
    if (to.blink) reset += ";5";
    if (from >= 0) {
        MonoPen was = mono_pen(static_cast<uint8_t>(from), blink);
        if (was.reverse != to.reverse) changes += to.reverse ? ";7" : ";27";
        if ((was.bold && !to.bold) || (was.dim && !to.dim)) { // 22 ends both
            changes += ";22";
            was.bold = was.dim = false;
        }
        if (was.dim != to.dim) changes += ";2";
        if (was.underline != to.underline) changes += to.underline ? ";4" : ";24";
        if (was.bold != to.bold) changes += ";1";
        if (was.blink != to.blink) changes += to.blink ? ";5" : ";25";
        if (changes.empty()) return; // the same look
    }
    put_sgr(out, changes, reset);
}

// Appends the sequence for the cursor shape.
static void put_cursor_shape(std::string &out, CursorStyle style, bool block) {
    if (style == CURSOR_STYLE_DECSCUSR)
        out += block ? "\x1b[1 q" : "\x1b[3 q";
    else if (style == CURSOR_STYLE_LINUX)
        out += block ? "\x1b[?6c" : "\x1b[?2c";
}

// True when a shown cell looks empty (a blank on a black background).
static bool cell_blank(const TextCell &c) {
    return (c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF) && ((c.attr >> 4) & 0x07) == 0;
}

// 0-based row below the last row that shows something (0 for an empty screen).
static int row_below_drawing(const TerminalRenderer &r) {
    if (!r.valid) return r.rows;
    for (int y = r.rows - 1; y >= 0; y--)
        for (int x = 0; x < r.columns; x++)
            if (!cell_blank(r.shown[static_cast<size_t>(y) * r.columns + x])) return y + 1;
    return 0;
}

void renderer_resize(TerminalRenderer &r, int columns, int rows) {
    r.columns = columns > 0 ? columns : 1;
    r.rows = rows > 0 ? rows : 1;
    renderer_invalidate(r);
}

void renderer_invalidate(TerminalRenderer &r) {
    r.valid = false;
    r.notice_shown = false;
    r.shown_attr = -1;
    r.shown_cursor_x = r.shown_cursor_y = -1;
    r.shown_cursor_block = -1;
}

// Starts a full redraw: clears the terminal and forgets what it showed.
static void begin_full_redraw(TerminalRenderer &r, const TextScreen &s, std::string &out) {
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    r.shown.assign(static_cast<size_t>(r.columns) * r.rows, TextCell{' ', 0x07});
    r.shown_attr = -1;
    r.shown_cursor_x = r.shown_cursor_y = 0;
    r.shown_cursor_visible = false;
    r.shown_mono = r.mono;
    r.shown_blink = s.blink;
}

// Appends the SGR sequence that changes the terminal's attribute pen (-1 unknown) to attr, if
// it is another, and sets pen.
static void put_attr(int &pen, uint8_t attr, bool mono, bool blink, std::string &out) {
    if (pen == attr) return;
    if (mono)
        put_mono_sgr(out, pen, attr, blink);
    else
        put_colour_sgr(out, pen, attr, blink);
    pen = attr;
}

// Appends the character c as the terminal shows it: UTF-8, or an ASCII look-alike.
static void put_glyph(const TerminalRenderer &r, uint8_t c, std::string &out) {
    if (r.ascii) {
        out += cp437_ascii(r.ascii_table ? r.ascii_table[c] : c);
        return;
    }
    char glyph[4];
    out.append(glyph, static_cast<size_t>(cp437_utf8(c, glyph)));
}

// Bytes of the SGR sequence that changes pen to attr.
static size_t attr_cost(int pen, uint8_t attr, bool mono, bool blink) {
    std::string sgr;
    put_attr(pen, attr, mono, blink, sgr);
    return sgr.size();
}

// Appends what brings the cursor to (x, y) to draw next there, by the fewest bytes: nothing
// when it is there; on the same row further left, the shorter of a move and the cells between
// rewritten as they are (with their attribute changes); otherwise a cursor position.
static void put_move(TerminalRenderer &r, const TextCell &next, bool blink, int x, int y,
                     std::string &out) {
    if (r.shown_cursor_x == x && r.shown_cursor_y == y) return;
    std::string jump;
    put_goto(jump, x, y);
    if (r.shown_cursor_y == y && r.shown_cursor_x >= 0 && r.shown_cursor_x < x) {
        std::string forward;
        put_forward(forward, x - r.shown_cursor_x);
        if (forward.size() < jump.size()) jump = forward;
        size_t limit = jump.size() + attr_cost(r.shown_attr, next.attr, r.mono, blink);
        const TextCell *row = &r.shown[static_cast<size_t>(y) * r.columns];
        int pen = r.shown_attr;
        std::string via;
        for (int k = r.shown_cursor_x; k < x && via.size() < limit; k++) {
            put_attr(pen, row[k].attr, r.mono, blink, via);
            put_glyph(r, row[k].ch, via);
        }
        if (via.size() + attr_cost(pen, next.attr, r.mono, blink) < limit) {
            jump = via;
            r.shown_attr = pen;
        }
    }
    out += jump;
    r.shown_cursor_x = x;
    r.shown_cursor_y = y;
}

// Appends the changed cells of one row (all of them when full).
static void draw_row(TerminalRenderer &r, const TextScreen &s, int y, bool full, bool &hidden,
                     std::string &out) {
    int width = std::min(s.columns, r.columns);
    // Most rows have not changed since the last update: one comparison passes them.
    static_assert(sizeof(TextCell) == 2, "cells compare as their bytes");
    if (!full && width > 0 &&
        std::memcmp(&r.shown[static_cast<size_t>(y) * r.columns],
                    &s.cells[static_cast<size_t>(y) * s.columns],
                    static_cast<size_t>(width) * sizeof(TextCell)) == 0)
        return;
    for (int x = 0; x < width; x++) {
        const TextCell &cell = s.cells[static_cast<size_t>(y) * s.columns + x];
        if (!full && r.shown[static_cast<size_t>(y) * r.columns + x] == cell) continue;
        if (!hidden) {
            out += "\x1b[?25l";
            hidden = true;
        }
        put_move(r, cell, s.blink, x, y, out);
        put_attr(r.shown_attr, cell.attr, r.mono, s.blink, out);
        put_glyph(r, cell.ch, out);
        r.shown[static_cast<size_t>(y) * r.columns + x] = cell;
        r.shown_cursor_x = x + 1;
        if (x + 1 >= r.columns) // the terminal may wrap or not: position afresh
            r.shown_cursor_x = r.shown_cursor_y = -1;
    }
}

// Appends what places, shapes and shows (or hides) the cursor; hidden tells whether the
// terminal's cursor is hidden at this point of the update.
static void draw_cursor(TerminalRenderer &r, const TextScreen &s, bool hidden, std::string &out) {
    bool visible = text_screen_cursor_visible(s) && s.cursor_x < r.columns && s.cursor_y < r.rows;
    if (!visible) {
        if (!hidden) out += "\x1b[?25l";
        r.shown_cursor_visible = false;
        return;
    }
    if (r.shown_cursor_x != s.cursor_x || r.shown_cursor_y != s.cursor_y) {
        put_goto(out, s.cursor_x, s.cursor_y);
        r.shown_cursor_x = s.cursor_x;
        r.shown_cursor_y = s.cursor_y;
    }
    int block = text_screen_cursor_block(s) ? 1 : 0;
    if (block != r.shown_cursor_block) {
        put_cursor_shape(out, r.cursor_style, block == 1);
        r.shown_cursor_block = block;
    }
    if (hidden) out += "\x1b[?25h";
    r.shown_cursor_visible = true;
}

bool renderer_too_small(const TerminalRenderer &r) {
    return r.columns < r.least_columns || r.rows < r.least_rows;
}

// Appends the too-small notice, alone and centred on a cleared terminal (cut to its width),
// and forgets the screen so that it is drawn whole when the terminal is large enough again.
static void draw_notice(TerminalRenderer &r, std::string &out) {
    char text[80];
    int len = std::snprintf(text, sizeof text, "Window %d x %d, needs at least %d x %d", r.columns,
                            r.rows, r.least_columns, r.least_rows);
    len = std::clamp(len, 0, std::min(r.columns, static_cast<int>(sizeof text) - 1));
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    put_goto(out, (r.columns - len) / 2, (r.rows - 1) / 2);
    out.append(text, static_cast<size_t>(len));
    r.valid = false;
    r.shown_attr = -1;
    r.shown_cursor_x = r.shown_cursor_y = -1;
    r.shown_cursor_visible = false;
    r.notice_shown = true;
}

std::string_view renderer_update(TerminalRenderer &r, const TextScreen &s) {
    std::string &out = r.buffer;
    out.clear();
    if (renderer_too_small(r)) {
        if (!r.notice_shown) draw_notice(r, out);
        if (r.bell_pending) out += '\a';
        r.bell_pending = r.cursor_report_pending = false;
        return out;
    }
    r.notice_shown = false;
    bool full = !r.valid || r.shown.size() != static_cast<size_t>(r.columns) * r.rows ||
                r.shown_mono != r.mono || r.shown_blink != s.blink;
    bool hidden = !r.shown_cursor_visible;
    if (full) {
        begin_full_redraw(r, s, out);
        hidden = true;
        r.valid = true;
    }
    int height = std::min(s.rows, r.rows);
    for (int y = 0; y < height; y++)
        draw_row(r, s, y, full, hidden, out);
    draw_cursor(r, s, hidden, out);
    if (r.bell_pending) out += '\a';
    if (r.cursor_report_pending) out += "\x1b[6n";
    r.bell_pending = r.cursor_report_pending = false;
    return out;
}

void renderer_send(TerminalRenderer &r, std::string_view bytes) {
    r.bytes_sent += bytes.size();
    if (r.sink) {
        r.sink(bytes.data(), bytes.size());
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) { // a non-blocking terminal we inherited: wait, bounded
            struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, 5000) > 0) continue;
            return;
        }
        if (n <= 0) return; // the terminal is gone (hang-up): nothing more to do
        done += static_cast<size_t>(n);
    }
}

static void note_park_sequence(const TerminalRenderer &r);

size_t renderer_flush(TerminalRenderer &r, const TextScreen &s) {
    std::string_view update = renderer_update(r, s);
    r.last_flush_ms = clock_monotonic_ms();
    if (update.empty()) return 0;
    renderer_send(r, update);
    note_park_sequence(r);
    return update.size();
}

bool renderer_flush_due(const TerminalRenderer &r) {
    return r.flush_interval_ms >= 0 &&
           clock_monotonic_ms() - r.last_flush_ms >= r.flush_interval_ms;
}

std::string renderer_park_sequence(const TerminalRenderer &r) {
    std::string out = "\x1b[0m";
    int below = row_below_drawing(r);
    if (below < r.rows) {
        put_goto(out, 0, below);
    } else {
        put_goto(out, 0, r.rows - 1);
        out += "\r\n";
    }
    if (r.cursor_style == CURSOR_STYLE_DECSCUSR)
        out += "\x1b[0 q";
    else if (r.cursor_style == CURSOR_STYLE_LINUX)
        out += "\x1b[?0c";
    out += "\x1b[?25h";
    return out;
}

// ---------------------------------------------------------------------------------------------
// The terminal session. Signal handlers must reach the saved modes, so this part keeps the one
// piece of state outside the Program object; it holds nothing but what restoring needs.

struct TerminalSession {
    volatile sig_atomic_t entered = 0;    // raw mode is on
    bool ended = false;                   // terminal_restore ran
    bool hooks_installed = false;         // the exit hook is registered
    struct termios saved = {};            // the modes to give back
    struct termios raw = {};              // the modes the program runs in
    TerminalRenderer *renderer = nullptr; // flushed when the terminal is given back
    const TextScreen *screen = nullptr;
    volatile sig_atomic_t hangup = 0; // SIGHUP or SIGTERM arrived
    volatile sig_atomic_t resize = 0; // SIGWINCH or SIGCONT arrived
    char park[96] = {};               // the park sequence of the last flush, for signals
    volatile sig_atomic_t park_len = 0;
};
static TerminalSession session;

// Signals handled while the terminal is held, and what was there before.
static const int HANDLED_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT,  SIGQUIT,  SIGSEGV, SIGBUS,
                                      SIGFPE, SIGILL,  SIGABRT, SIGWINCH, SIGTSTP, SIGCONT};
static struct sigaction previous_actions[sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0]];

TerminalRenderer::~TerminalRenderer() {
    if (session.renderer == this) {
        session.screen = nullptr; // the screen may be gone already: park on what was shown
        terminal_suspend();
        session.renderer = nullptr;
    }
}

// Keeps the park sequence where a signal handler can write it.
static void note_park_sequence(const TerminalRenderer &r) {
    if (session.renderer != &r) return;
    std::string seq = renderer_park_sequence(r);
    size_t len = std::min(seq.size(), sizeof session.park);
    session.park_len = 0;
    std::memcpy(session.park, seq.data(), len);
    session.park_len = static_cast<sig_atomic_t>(len);
}

// Gives the modes back from inside a signal handler (async-signal-safe calls only).
static void restore_from_signal() {
    if (!session.entered) return;
    if (session.park_len > 0)
        (void)!write(STDOUT_FILENO, session.park, static_cast<size_t>(session.park_len));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &session.saved);
    session.entered = 0;
}

// Takes the terminal again after a stop; the screen is redrawn at the next flush.
static void retake_from_signal() {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &session.raw);
    session.entered = 1;
    session.resize = 1;
}

// Ends the process by sig's default action after giving the terminal back.
static void die_by_signal(int sig) {
    restore_from_signal();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// The one handler: flags for hang-up and size changes, stop and continue, and giving the
// terminal back before any signal that ends the program.
static void on_signal(int sig) {
    int saved_errno = errno;
    switch (sig) {
    case SIGWINCH:
        session.resize = 1;
        break;
    case SIGHUP:
    case SIGTERM:
        if (session.hangup) die_by_signal(sig);
        session.hangup = 1;
        break;
    case SIGTSTP:
        restore_from_signal();
        kill(getpid(), SIGSTOP); // stops here until continued
        retake_from_signal();
        break;
    case SIGCONT: // the shell may have reset the modes while the program was stopped
        if (session.entered) retake_from_signal();
        break;
    default:
        die_by_signal(sig);
    }
    errno = saved_errno;
}

// True for the keyboard interrupts while the break guard holds them ignored: taking or
// giving back the terminal (around a child program, say) must not let them through.
static bool guarded_signal(int sig) {
    return (sig == SIGINT || sig == SIGQUIT) && break_guard_armed();
}

// Installs on_signal for every handled signal, keeping what was there.
static void install_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    size_t n = sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0];
    for (size_t i = 0; i < n; i++) {
        int sig = HANDLED_SIGNALS[i];
        if (guarded_signal(sig)) continue;
        // No SA_RESTART for hang-up and resize: a blocked key wait must wake up.
        sa.sa_flags = (sig == SIGHUP || sig == SIGTERM || sig == SIGWINCH) ? 0 : SA_RESTART;
        sigaction(sig, &sa, &previous_actions[i]);
    }
}

// Puts back the handlers install_handlers found.
static void remove_handlers() {
    size_t n = sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0];
    for (size_t i = 0; i < n; i++)
        if (!guarded_signal(HANDLED_SIGNALS[i]))
            sigaction(HANDLED_SIGNALS[i], &previous_actions[i], nullptr);
}

// Exit hook: the terminal goes back even when the program leaves through exit().
static void restore_at_exit() {
    terminal_restore();
}

bool terminal_available() {
    return !session.ended && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool terminal_query_size(int *columns, int *rows) {
    struct winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        if (ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
            return false;
    }
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

bool terminal_has_colours(const TerminalCaps &caps) {
    const char *no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color) return false;
    return caps.colours;
}

bool terminal_has_colours() {
    return terminal_has_colours(terminal_caps(std::getenv("TERM")));
}

CursorStyle terminal_cursor_style() {
    return terminal_caps(std::getenv("TERM")).cursor_style;
}

bool terminal_can_address() {
    return terminal_caps(std::getenv("TERM")).addressing;
}

bool terminal_enter(TerminalRenderer &r, const TextScreen &s) {
    if (session.entered) {
        session.renderer = &r;
        session.screen = &s;
        return true;
    }
    if (session.ended || tcgetattr(STDIN_FILENO, &session.saved) != 0) return false;
    struct termios raw = session.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    session.raw = raw;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
    session.renderer = &r;
    session.screen = &s;
    static const char DEFAULT_PARK[] = "\x1b[0m\r\n\x1b[?25h"; // until the first flush
    std::memcpy(session.park, DEFAULT_PARK, sizeof DEFAULT_PARK - 1);
    session.park_len = sizeof DEFAULT_PARK - 1;
    session.entered = 1;
    install_handlers();
    if (!session.hooks_installed) {
        std::atexit(restore_at_exit);
        session.hooks_installed = true;
    }
    renderer_invalidate(r);
    return true;
}

bool terminal_entered() {
    return session.entered != 0;
}

void terminal_suspend() {
    if (!session.entered) return;
    TerminalRenderer *r = session.renderer;
    if (r && session.screen) renderer_flush(*r, *session.screen);
    if (r) renderer_send(*r, renderer_park_sequence(*r));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &session.saved);
    session.entered = 0;
    remove_handlers();
    if (r) renderer_invalidate(*r);
}

void terminal_restore() {
    terminal_suspend();
    session.ended = true;
}

bool terminal_hangup_pending() {
    return session.hangup != 0;
}

bool terminal_take_resize() {
    if (!session.resize) return false;
    session.resize = 0;
    return true;
}
