/*
 * Checks what is concluded about a terminal from its TERM name and from the locale variables. The
 * first test compares the capabilities of known, unknown and unset terminal kinds, so it needs
 * their terminfo entries on the machine. The second sets the locale variables and DARO_CHARSET for
 * each case and expects UTF-8 or ASCII, with the process locale left as it was.
 */
#include "platform/terminal_caps.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

TEST(TerminalCaps, ComeFromTheTerminfoEntry) {
    // An unknown name and an absent one differ: the first gets colours and a cursor style by
    // default, the second only cursor addressing. Neither counts as described.
    struct Case {
        const char *term;
        bool described, addressing, colours;
        CursorStyle style;
    } cases[] = {
        {"xterm-256color", true, true, true, CURSOR_STYLE_DECSCUSR},
        {"tmux-256color", true, true, true, CURSOR_STYLE_DECSCUSR},
        {"linux", true, true, true, CURSOR_STYLE_LINUX},
        {"rxvt-unicode-256color", true, true, true, CURSOR_STYLE_NONE}, // no "Ss" in its entry
        {"vt100", true, true, false, CURSOR_STYLE_NONE},
        {"dumb", true, false, false, CURSOR_STYLE_NONE},
        {"no-such-terminal-kind", false, true, true, CURSOR_STYLE_DECSCUSR}, // ANSI defaults
        {"", false, true, false, CURSOR_STYLE_NONE},                         // unset
        {nullptr, false, true, false, CURSOR_STYLE_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(null)");
        TerminalCaps caps = terminal_caps(c.term);
        EXPECT_EQ(caps.described, c.described);
        EXPECT_EQ(caps.addressing, c.addressing);
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.cursor_style, c.style);
    }
}

TEST(TerminalCharset, FollowsTheLocaleUnlessDaroCharsetSaysOtherwise) {
    // The fields stand in order of precedence for the locale: LC_ALL, then LC_CTYPE, then LANG. A
    // recognised DARO_CHARSET overrules all three, whatever its letter case.
    struct Case {
        const char *lc_all, *lc_ctype, *lang, *forced;
        TerminalCharset charset;
    } cases[] = {
        {"C.UTF-8", nullptr, nullptr, nullptr, CHARSET_UTF8},
        {"C", nullptr, nullptr, nullptr, CHARSET_ASCII},
        {"POSIX", nullptr, "C.UTF-8", nullptr, CHARSET_ASCII}, // LC_ALL wins
        {nullptr, nullptr, "C.UTF-8", nullptr, CHARSET_UTF8},
        {nullptr, "C.UTF-8", "C", nullptr, CHARSET_UTF8}, // LC_CTYPE before LANG
        {nullptr, nullptr, nullptr, nullptr, CHARSET_ASCII},
        // A UTF-8 locale this system lacks counts by its name.
        {"xx_YY.UTF-8", nullptr, nullptr, nullptr, CHARSET_UTF8},
        {"xx_YY.ISO-8859-1", nullptr, nullptr, nullptr, CHARSET_ASCII},
        {"C.UTF-8", nullptr, nullptr, "ascii", CHARSET_ASCII},
        {"C.UTF-8", nullptr, nullptr, "ASCII", CHARSET_ASCII},
        {"C", nullptr, nullptr, "utf8", CHARSET_UTF8},
        {"C", nullptr, nullptr, "UTF-8", CHARSET_UTF8},
        {"C", nullptr, nullptr, "latin1", CHARSET_ASCII}, // not a choice: the locale decides
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "-") + " LC_CTYPE=" +
                     (c.lc_ctype ? c.lc_ctype : "-") + " LANG=" + (c.lang ? c.lang : "-") +
                     " DARO_CHARSET=" + (c.forced ? c.forced : "-"));
        // All the variables are set in each case, with nullptr for unset, so the settings of
        // whoever runs the test cannot decide the result.
        ScopedEnv all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
        ScopedEnv forced("DARO_CHARSET", c.forced);
        EXPECT_EQ(terminal_charset(), c.charset);
        // A null locale argument only asks for the current setting. The charset has to be found
        // without leaving another locale in force.
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the program keeps the C locale";
    }
}

} // namespace
