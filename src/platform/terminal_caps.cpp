#include "platform/terminal_caps.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <strings.h>
#include <unistd.h>

// term.h defines macros named after capabilities (columns, lines, bell, ...): it stays in this
// file, which uses none of those names.
#include <term.h>

// A string capability, or nullptr when the entry lacks it (or cancels it).
static const char *string_cap(const char *name) {
    char *value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char *>(-1) ? nullptr : value;
}

// Reads what the loaded terminfo entry says.
static TerminalCaps caps_of_entry() {
    TerminalCaps caps;
    caps.described = true;
    caps.addressing = string_cap("cup") != nullptr && tigetflag("hc") <= 0;
    caps.colours = tigetnum("colors") >= 8;
    const char *normal = string_cap("cnorm");
    if (string_cap("Ss") != nullptr)
        caps.cursor_style = CURSOR_STYLE_DECSCUSR;
    else if (normal != nullptr && std::strstr(normal, "\x1b[?0c") != nullptr)
        caps.cursor_style = CURSOR_STYLE_LINUX; // the console's own cursor-size sequence
    else
        caps.cursor_style = CURSOR_STYLE_NONE;
    return caps;
}

TerminalCaps terminal_caps(const char *term) {
    TerminalCaps caps;
    if (term == nullptr || *term == '\0') {
        caps.colours = false;
        caps.cursor_style = CURSOR_STYLE_NONE;
        return caps;
    }
    int error = 0;
    // The entry is read for its capabilities only: nothing is sent, and it is freed at once.
    int saved_errno = errno;
    if (setupterm(term, STDOUT_FILENO, &error) == 0 && error == 1) {
        caps = caps_of_entry();
        del_curterm(cur_term);
    }
    errno = saved_errno;
    return caps;
}

// True when a character set's name is UTF-8.
static bool utf8_name(const char *name) {
    return name != nullptr && (strcasestr(name, "UTF-8") != nullptr || strcasestr(name, "UTF8"));
}

// The locale's character set is UTF-8. The program itself keeps the C locale (its case
// conversions work on code page 437 bytes), so the locale is put back after the look.
static bool locale_utf8() {
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    bool utf8;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        utf8 = utf8_name(nl_langinfo(CODESET));
    } else { // a locale the system lacks: its name tells (the first of the three that is set)
        const char *name = nullptr;
        for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            name = std::getenv(var);
            if (name != nullptr && *name != '\0') break;
        }
        utf8 = utf8_name(name);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

TerminalCharset terminal_charset() {
    const char *forced = std::getenv("DARO_CHARSET");
    if (forced != nullptr) {
        if (strcasecmp(forced, "ascii") == 0) return CHARSET_ASCII;
        if (strcasecmp(forced, "utf8") == 0 || strcasecmp(forced, "utf-8") == 0)
            return CHARSET_UTF8;
    }
    return locale_utf8() ? CHARSET_UTF8 : CHARSET_ASCII;
}
