#pragma once
// The real terminal: raw mode while the program owns it (restored on every way out, signals
// included), its size, and the renderer that mirrors an emulated text screen onto it. The
// renderer is the only code that writes escape sequences; it keeps a copy of what the terminal
// shows, builds each update in one buffer, sends only the cells that changed with the cursor
// hidden, and writes the update with one write(). No alternate screen is used, so what the
// program printed last stays readable after it ends.

#include "platform/terminal_caps.h"
#include "platform/text_screen.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TerminalRenderer {
    // Where updates go: tests capture them here; empty means standard output.
    std::function<void(const char *data, size_t size)> sink;
    int columns = 80; // size of the real terminal; cells beyond it are not drawn
    int rows = 25;
    bool mono = false; // attributes as underline/bold/reverse instead of colours
    CursorStyle cursor_style = CURSOR_STYLE_DECSCUSR;
    int flush_interval_ms = 40; // least time between two flushes that are merely due; <0 never
    // ASCII only: each character goes through ascii_table (when set: the program's own graphics
    // translation) and then cp437_ascii; otherwise code page 437 goes out as UTF-8.
    bool ascii = false;
    const uint8_t *ascii_table = nullptr;
    // The least size the screen needs (0: any). A smaller terminal shows only a centred notice
    // of its size and of this one; the screen is drawn whole once the terminal is large enough.
    int least_columns = 0;
    int least_rows = 0;

    // What the terminal shows. valid false: unknown, the next update redraws everything.
    bool valid = false;
    std::vector<TextCell> shown; // columns x rows cells as last sent
    int shown_cursor_x = -1;     // where the terminal's cursor is, -1 unknown
    int shown_cursor_y = -1;
    bool shown_cursor_visible = false;
    int shown_cursor_block = -1; // 1 block, 0 underline, -1 not set yet
    int shown_attr = -1;         // attribute the terminal's SGR state draws, -1 unknown
    bool shown_mono = false;     // mono and blink as of the last full redraw
    bool shown_blink = false;
    bool notice_shown = false; // the terminal shows the too-small notice

    bool bell_pending = false;          // ring the bell with the next update
    bool cursor_report_pending = false; // send a cursor-position request with the next update
    int64_t last_flush_ms = 0;          // monotonic time of the last flush
    uint64_t bytes_sent = 0;            // every byte sent, for measurements
    std::string buffer;                 // the update being built

    TerminalRenderer() = default;
    TerminalRenderer(const TerminalRenderer &) = default;
    TerminalRenderer &operator=(const TerminalRenderer &) = default;
    ~TerminalRenderer(); // gives the terminal back when this renderer owns it
};

// Sets the real terminal's size; the next update redraws everything.
void renderer_resize(TerminalRenderer &r, int columns, int rows);
// Forgets what the terminal shows; the next update redraws everything.
void renderer_invalidate(TerminalRenderer &r);
// True when the terminal is smaller than the least size the screen needs.
bool renderer_too_small(const TerminalRenderer &r);
// Builds the update that makes the terminal show s and records it as shown; returns it. On a
// terminal that is too small, the notice instead (once), and s is drawn whole later.
std::string_view renderer_update(TerminalRenderer &r, const TextScreen &s);
// Builds the update and sends it; returns the bytes sent (0 when nothing changed).
size_t renderer_flush(TerminalRenderer &r, const TextScreen &s);
// True when flush_interval_ms (not negative) have passed since the last flush.
bool renderer_flush_due(const TerminalRenderer &r);
// Sends bytes as they are (with one write()).
void renderer_send(TerminalRenderer &r, std::string_view bytes);
// The sequence that leaves the terminal in its normal state with the cursor on the line below
// the last line drawn: attributes reset, cursor shown in its default shape.
std::string renderer_park_sequence(const TerminalRenderer &r);

// True when standard input and standard output are terminals and the program has not ended
// its use of the terminal (terminal_restore).
bool terminal_available();
// The terminal's size in columns and rows; false when it cannot be told.
bool terminal_query_size(int *columns, int *rows);
// False when the terminal shows no colours: NO_COLOR set, TERM unset, or TERM's terminfo entry
// has fewer than 8 colours (a TERM the database does not know has them).
bool terminal_has_colours();
// The same for a terminal of known capabilities (NO_COLOR still counts).
bool terminal_has_colours(const TerminalCaps &caps);
// How TERM takes cursor shapes, by its terminfo entry (DECSCUSR for an unknown TERM).
CursorStyle terminal_cursor_style();
// False when TERM cannot place the cursor ("dumb", a hard-copy terminal): the screen cannot be
// drawn on it. An unset or unknown TERM counts as one that can.
bool terminal_can_address();

// Takes the terminal for the program: raw mode (no echo, no line editing, no signals from
// keys), handlers that give it back on every way out, and r (drawing s) as the renderer that
// terminal_suspend and terminal_restore flush. False when standard input is not a terminal.
bool terminal_enter(TerminalRenderer &r, const TextScreen &s);
// True while the program holds the terminal.
bool terminal_entered();
// Gives the terminal back for a while (a child program): flushes the registered renderer,
// parks the cursor below the last line drawn, restores the modes. terminal_enter takes it
// again and redraws everything.
void terminal_suspend();
// Gives the terminal back for good at the program's end; terminal_available is false after.
void terminal_restore();

// True once SIGHUP or SIGTERM arrived while the program held the terminal (a second one ends
// the program at once). A key wait blocked in poll() returns EINTR when it arrives.
bool terminal_hangup_pending();
// True (once) when the window size changed or the program was continued after a stop: the
// caller re-reads the size and redraws. SIGWINCH also interrupts a blocking poll().
bool terminal_take_resize();
