#pragma once
// What the real terminal can do and which characters it shows, as tmux finds out: the
// capabilities from the terminfo database entry of TERM (ncurses' libtinfo), the character set
// from the locale. The renderer keeps writing its own ANSI sequences; these only decide which
// of them a terminal gets.

// How the terminal is told the cursor's shape.
enum CursorStyle {
    CURSOR_STYLE_NONE,     // not at all
    CURSOR_STYLE_DECSCUSR, // "ESC [ n SP q" (xterm, VTE, tmux, libvterm, ...)
    CURSOR_STYLE_LINUX,    // "ESC [ ? n c" of the Linux console
};

// A terminal's capabilities. A TERM the database does not know keeps the ANSI defaults below;
// an unset TERM has neither colours nor cursor shapes.
struct TerminalCaps {
    bool described = false; // the terminfo database has an entry for TERM
    bool addressing = true; // the cursor can be placed anywhere ("cup", not a hard-copy one)
    bool colours = true;    // at least 8 colours ("colors")
    CursorStyle cursor_style = CURSOR_STYLE_DECSCUSR; // "Ss" (DECSCUSR) or the Linux console's
};

// The capabilities of the terminal named term (nullptr or "" for an unset TERM).
TerminalCaps terminal_caps(const char *term);

// Which characters go to the terminal.
enum TerminalCharset {
    CHARSET_UTF8,  // code page 437 as its Unicode glyphs
    CHARSET_ASCII, // printable ASCII only: frames and glyphs by their look-alikes
};

// DARO_CHARSET ("utf8" or "ascii", either case, "utf-8" too) when set to one of them; else
// UTF-8 when the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8, else ASCII. A locale
// the system does not have counts by its name, as tmux counts it.
TerminalCharset terminal_charset();
