#include "platform/key_decoder.h"
#include "platform/cp437.h"

#include <cstring>

namespace {

// What a parser says about the bytes held so far.
enum SeqAnswer {
    SEQ_COMPLETE,     // a whole sequence: its key (or KEY_NONE when it stands for no PC key)
    SEQ_NEED_MORE,    // the start of a sequence: wait for more bytes
    SEQ_NOT_SEQUENCE, // the last byte cannot continue the sequence
};

// Keys that terminals send with modifiers.
enum NamedKey {
    K_UP,
    K_DOWN,
    K_LEFT,
    K_RIGHT,
    K_HOME,
    K_END,
    K_PGUP,
    K_PGDN,
    K_INS,
    K_DEL,
    K_F1,
    K_F2,
    K_F3,
    K_F4,
    K_F5,
    K_F6,
    K_F7,
    K_F8,
    K_F9,
    K_F10,
    K_F11,
    K_F12,
    K_COUNT
};

// Modifier bits as xterm numbers them (its parameter minus 1).
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;

// PC scan codes of a named key: alone, with Shift, with Ctrl, with Alt.
struct ScanCodes {
    uint8_t plain, shift, ctrl, alt;
};
constexpr ScanCodes SCAN_CODES[K_COUNT] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3}, {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
};

// Our key number of a named key with modifiers (Ctrl wins over Alt, Alt over Shift).
constexpr int pc_key(NamedKey k, int mods) {
    const ScanCodes &s = SCAN_CODES[k];
    if (mods & MOD_CTRL) return KEY_EXTENDED | s.ctrl;
    if (mods & (MOD_ALT | MOD_META)) return KEY_EXTENDED | s.alt;
    if (mods & MOD_SHIFT) return KEY_EXTENDED | s.shift;
    return KEY_EXTENDED | s.plain;
}

// A fixed sequence (ESC first) and its key.
struct Sequence {
    const char *bytes;
    int key;
};

// The fixed forms; the forms that carry modifier numbers are parsed below.
constexpr Sequence SEQUENCES[] = {
    // xterm and tmux cursor keys, normal and application mode
    {"\x1b[A", pc_key(K_UP, 0)},
    {"\x1b[B", pc_key(K_DOWN, 0)},
    {"\x1b[C", pc_key(K_RIGHT, 0)},
    {"\x1b[D", pc_key(K_LEFT, 0)},
    {"\x1b[H", pc_key(K_HOME, 0)},
    {"\x1b[F", pc_key(K_END, 0)},
    {"\x1bOA", pc_key(K_UP, 0)},
    {"\x1bOB", pc_key(K_DOWN, 0)},
    {"\x1bOC", pc_key(K_RIGHT, 0)},
    {"\x1bOD", pc_key(K_LEFT, 0)},
    {"\x1bOH", pc_key(K_HOME, 0)},
    {"\x1bOF", pc_key(K_END, 0)},
    // xterm, tmux and VT100 F1-F4
    {"\x1bOP", pc_key(K_F1, 0)},
    {"\x1bOQ", pc_key(K_F2, 0)},
    {"\x1bOR", pc_key(K_F3, 0)},
    {"\x1bOS", pc_key(K_F4, 0)},
    // VT220, Linux console, rxvt and tmux editing keys and function keys
    {"\x1b[1~", pc_key(K_HOME, 0)},
    {"\x1b[2~", pc_key(K_INS, 0)},
    {"\x1b[3~", pc_key(K_DEL, 0)},
    {"\x1b[4~", pc_key(K_END, 0)},
    {"\x1b[5~", pc_key(K_PGUP, 0)},
    {"\x1b[6~", pc_key(K_PGDN, 0)},
    {"\x1b[7~", pc_key(K_HOME, 0)},
    {"\x1b[8~", pc_key(K_END, 0)},
    {"\x1b[11~", pc_key(K_F1, 0)},
    {"\x1b[12~", pc_key(K_F2, 0)},
    {"\x1b[13~", pc_key(K_F3, 0)},
    {"\x1b[14~", pc_key(K_F4, 0)},
    {"\x1b[15~", pc_key(K_F5, 0)},
    {"\x1b[17~", pc_key(K_F6, 0)},
    {"\x1b[18~", pc_key(K_F7, 0)},
    {"\x1b[19~", pc_key(K_F8, 0)},
    {"\x1b[20~", pc_key(K_F9, 0)},
    {"\x1b[21~", pc_key(K_F10, 0)},
    {"\x1b[23~", pc_key(K_F11, 0)},
    {"\x1b[24~", pc_key(K_F12, 0)},
    // rxvt and Linux console Shift+F3 to Shift+F10 (F13-F20)
    {"\x1b[25~", pc_key(K_F3, MOD_SHIFT)},
    {"\x1b[26~", pc_key(K_F4, MOD_SHIFT)},
    {"\x1b[28~", pc_key(K_F5, MOD_SHIFT)},
    {"\x1b[29~", pc_key(K_F6, MOD_SHIFT)},
    {"\x1b[31~", pc_key(K_F7, MOD_SHIFT)},
    {"\x1b[32~", pc_key(K_F8, MOD_SHIFT)},
    {"\x1b[33~", pc_key(K_F9, MOD_SHIFT)},
    {"\x1b[34~", pc_key(K_F10, MOD_SHIFT)},
    // Linux console F1-F5
    {"\x1b[[A", pc_key(K_F1, 0)},
    {"\x1b[[B", pc_key(K_F2, 0)},
    {"\x1b[[C", pc_key(K_F3, 0)},
    {"\x1b[[D", pc_key(K_F4, 0)},
    {"\x1b[[E", pc_key(K_F5, 0)},
    // rxvt Shift and Ctrl cursor keys
    {"\x1b[a", pc_key(K_UP, MOD_SHIFT)},
    {"\x1b[b", pc_key(K_DOWN, MOD_SHIFT)},
    {"\x1b[c", pc_key(K_RIGHT, MOD_SHIFT)},
    {"\x1b[d", pc_key(K_LEFT, MOD_SHIFT)},
    {"\x1bOa", pc_key(K_UP, MOD_CTRL)},
    {"\x1bOb", pc_key(K_DOWN, MOD_CTRL)},
    {"\x1bOc", pc_key(K_RIGHT, MOD_CTRL)},
    {"\x1bOd", pc_key(K_LEFT, MOD_CTRL)},
    // Shift+Tab
    {"\x1b[Z", KEY_EXTENDED | SCAN_BACK_TAB},
    // numeric keypad in application mode
    {"\x1bOM", 0x0D},
    {"\x1bOX", '='},
    {"\x1bOj", '*'},
    {"\x1bOk", '+'},
    {"\x1bOl", ','},
    {"\x1bOm", '-'},
    {"\x1bOn", '.'},
    {"\x1bOo", '/'},
    {"\x1bOp", '0'},
    {"\x1bOq", '1'},
    {"\x1bOr", '2'},
    {"\x1bOs", '3'},
    {"\x1bOt", '4'},
    {"\x1bOu", '5'},
    {"\x1bOv", '6'},
    {"\x1bOw", '7'},
    {"\x1bOx", '8'},
    {"\x1bOy", '9'},
};

// Alt scan codes of the letters A to Z.
constexpr uint8_t ALT_LETTER_SCAN[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The code page 437 character of a typed Unicode character, or KEY_NONE. Only the codes from
// 0x80 up are taken: the glyphs of the control codes would arrive as control keys.
int cp437_of(uint32_t code) {
    int c = cp437_from_unicode(code);
    return c >= 0x80 ? c : KEY_NONE;
}

// Appends a key to the output list unless it is KEY_NONE.
void emit(int key, int *out, int *count) {
    if (key != KEY_NONE) out[(*count)++] = key;
}

// Esc and one more byte: an Alt key, the start of a sequence, or no sequence at all.
SeqAnswer match_escape_pair(uint8_t c, int *key) {
    *key = KEY_NONE;
    if (c == '[' || c == 'O') return SEQ_NEED_MORE;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        *key = KEY_EXTENDED | ALT_LETTER_SCAN[(c | 0x20) - 'a'];
        return SEQ_COMPLETE;
    }
    if (c >= '1' && c <= '9')
        *key = KEY_EXTENDED | (0x78 + c - '1');
    else if (c == '0')
        *key = KEY_EXTENDED | 0x81;
    else if (c == '-')
        *key = KEY_EXTENDED | 0x82;
    else if (c == '=')
        *key = KEY_EXTENDED | 0x83;
    else if (c < 0x20 || c > 0x7E)
        return SEQ_NOT_SEQUENCE; // Esc, then a control key on its own

    return SEQ_COMPLETE; // other Alt+punctuation: no PC key
}

// Looks the held bytes up in the fixed table: whole, a prefix, or neither.
SeqAnswer match_table(const uint8_t *s, int n, int *key) {
    bool prefix = false;
    for (const Sequence &seq : SEQUENCES) {
        int len = static_cast<int>(std::strlen(seq.bytes));
        if (len < n || std::memcmp(seq.bytes, s, n) != 0) continue;
        if (len == n) {
            *key = seq.key;
            return SEQ_COMPLETE;
        }
        prefix = true;
    }
    return prefix ? SEQ_NEED_MORE : SEQ_NOT_SEQUENCE;
}

// Named key of a VT220 "ESC [ n ~" number, or -1.
int tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return K_HOME;
    case 2:
        return K_INS;
    case 3:
        return K_DEL;
    case 4:
    case 8:
        return K_END;
    case 5:
        return K_PGUP;
    case 6:
        return K_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return K_F1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return K_F6 + n - 17;
    case 23:
    case 24:
        return K_F11 + n - 23;
    default:
        return -1;
    }
}

// Named key of a final letter of the xterm forms "ESC [ 1 ; m X" and "ESC O m X", or -1.
int letter_key(uint8_t final) {
    static const char LETTERS[] = "ABCDHFPQRS";
    static const int KEYS[] = {K_UP,  K_DOWN, K_RIGHT, K_LEFT, K_HOME,
                               K_END, K_F1,   K_F2,    K_F3,   K_F4};
    for (int i = 0; LETTERS[i]; i++)
        if (LETTERS[i] == final) return KEYS[i];
    return -1;
}

// Reads up to two numbers separated by ';' from parameter bytes; false when they are not that.
bool parse_params(const uint8_t *p, int len, int *values, int *count) {
    values[0] = values[1] = 0;
    *count = 0;
    for (int i = 0; i < len; i++) {
        if (p[i] == ';') {
            if (*count == 0) *count = 1;
            if (++*count > 2) return false;
        } else if (p[i] >= '0' && p[i] <= '9') {
            if (*count == 0) *count = 1;
            int &v = values[*count - 1];
            if (v < 10000) v = v * 10 + (p[i] - '0');
        } else {
            return false;
        }
    }
    return true;
}

// The key of a whole control sequence "ESC [ params final"; KEY_NONE when it is no PC key.
int csi_key(KeyDecoder &d, const uint8_t *p, int len, uint8_t final) {
    int v[2];
    int count;
    if (!parse_params(p, len, v, &count)) return KEY_NONE;
    int mods = (count == 2 && v[1] > 0) ? v[1] - 1 : 0;
    if (final == 'R' && count == 2) {
        d.report_row = v[0];
        d.report_column = v[1];
        return KEY_CURSOR_REPORT;
    }
    if (final == '~' || final == '^' || final == '@' || final == '$') {
        int k = tilde_key(v[0]);
        if (k < 0) return KEY_NONE;
        if (final == '^' || final == '@')
            mods |= MOD_CTRL; // rxvt marks Ctrl with ^ and Ctrl+Shift with @
        else if (final == '$')
            mods |= MOD_SHIFT;
        return pc_key(static_cast<NamedKey>(k), mods);
    }
    int k = letter_key(final);
    if (k < 0) return KEY_NONE;
    if (count == 1 && v[0] > 1) mods = v[0] - 1; // the old "ESC [ m X" form
    return pc_key(static_cast<NamedKey>(k), mods);
}

// Parses a control sequence after "ESC [": parameters, intermediates, one final byte.
SeqAnswer match_csi(KeyDecoder &d, const uint8_t *p, int len, int *key) {
    if (p[0] == '[') { // Linux console "ESC [ [ X": one more byte ends it
        if (len == 1) return SEQ_NEED_MORE;
        return (p[1] >= 0x20 && p[1] <= 0x7E) ? SEQ_COMPLETE : SEQ_NOT_SEQUENCE;
    }
    bool digits_only = true;
    for (int i = 0; i < len; i++) {
        uint8_t c = p[i];
        bool last = i == len - 1;
        if (c == '$' && digits_only && i > 0 && last) { // rxvt's Shift marker ends the sequence
            *key = csi_key(d, p, i, c);
            return SEQ_COMPLETE;
        }
        if (c >= 0x20 && c <= 0x3F) {
            digits_only = digits_only && c >= '0' && c <= '9';
            continue;
        }
        if (c >= 0x40 && c <= 0x7E && last) {
            *key = csi_key(d, p, i, c);
            return SEQ_COMPLETE;
        }
        return SEQ_NOT_SEQUENCE;
    }
    return SEQ_NEED_MORE;
}

// Parses the modifier form "ESC O m X" after "ESC O".
SeqAnswer match_ss3(const uint8_t *p, int len, int *key) {
    for (int i = 0; i < len; i++) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') continue;
        if (c >= 0x40 && c <= 0x7E && i == len - 1) {
            int v[2];
            int count;
            int k = letter_key(c);
            *key = KEY_NONE;
            if (k >= 0 && parse_params(p, i, v, &count))
                *key = pc_key(static_cast<NamedKey>(k), v[0] > 0 ? v[0] - 1 : 0);
            return SEQ_COMPLETE;
        }
        return SEQ_NOT_SEQUENCE;
    }
    return SEQ_NEED_MORE;
}

// Answers for the held sequence (ESC first, at least two bytes).
SeqAnswer match_sequence(KeyDecoder &d, int *key) {
    const uint8_t *s = d.held;
    int n = d.held_length;
    *key = KEY_NONE;
    if (n == 2) return match_escape_pair(s[1], key);
    SeqAnswer a = match_table(s, n, key);
    if (a != SEQ_NOT_SEQUENCE) return a;
    if (s[1] == '[') return match_csi(d, s + 2, n - 2, key);
    return match_ss3(s + 2, n - 2, key);
}

// Forgets the held sequence.
void reset_sequence(KeyDecoder &d) {
    d.held_length = 0;
    d.overflow = false;
}

void feed_byte(KeyDecoder &d, uint8_t byte, int *out, int *count);

// A byte that arrives while a control sequence too long to keep is being swallowed.
void feed_overflow(KeyDecoder &d, uint8_t byte, int *out, int *count) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    reset_sequence(d);
    if (byte < 0x40 || byte > 0x7E)
        feed_byte(d, byte, out, count); // broken: the byte stands for itself
}

// A byte that arrives while an escape sequence is open.
void feed_sequence(KeyDecoder &d, uint8_t byte, int *out, int *count) {
    if (d.overflow) {
        feed_overflow(d, byte, out, count);
        return;
    }
    d.held[d.held_length++] = byte;
    int key;
    switch (match_sequence(d, &key)) {
    case SEQ_COMPLETE:
        reset_sequence(d);
        emit(key, out, count);
        break;
    case SEQ_NEED_MORE:
        if (d.held_length == KEY_SEQUENCE_MAX) d.overflow = true;
        break;
    case SEQ_NOT_SEQUENCE: {
        bool lone_esc = d.held_length == 2;
        reset_sequence(d);
        if (lone_esc) emit(0x1B, out, count); // Esc, then the byte on its own
        // a longer broken sequence is dropped; the byte that broke it stands for itself
        feed_byte(d, byte, out, count);
        break;
    }
    }
}

// Hands out the bytes of an unfinished UTF-8 character as they are (an 8-bit terminal).
void flush_utf8(KeyDecoder &d, int *out, int *count) {
    for (int i = 0; i < d.utf8_length; i++)
        emit(d.utf8[i], out, count);
    d.utf8_length = d.utf8_need = 0;
}

// A byte that arrives while a UTF-8 character is open.
void feed_utf8(KeyDecoder &d, uint8_t byte, int *out, int *count) {
    if ((byte & 0xC0) != 0x80) {
        flush_utf8(d, out, count);
        feed_byte(d, byte, out, count);
        return;
    }
    d.utf8[d.utf8_length++] = byte;
    if (--d.utf8_need > 0) return;
    uint32_t code = d.utf8[0] & (d.utf8_length == 2 ? 0x1F : d.utf8_length == 3 ? 0x0F : 0x07);
    for (int i = 1; i < d.utf8_length; i++)
        code = (code << 6) | (d.utf8[i] & 0x3F);
    d.utf8_length = 0;
    emit(cp437_of(code), out, count); // a character code page 437 lacks is dropped
}

// A byte outside any sequence.
void feed_plain(KeyDecoder &d, uint8_t byte, int *out, int *count) {
    bool after_cr = d.after_cr;
    d.after_cr = byte == '\r';
    if (byte == 0x1B) {
        d.held[0] = byte;
        d.held_length = 1;
    } else if (byte == '\r') {
        emit(0x0D, out, count);
    } else if (byte == '\n') {
        if (!after_cr) emit(0x0D, out, count);
    } else if (byte == 0x7F) {
        emit(0x08, out, count);
    } else if (byte == 0x00) {
        emit(KEY_EXTENDED | 0x03, out, count); // Ctrl+@ as the PC gives it, never a bare 0
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        d.utf8[0] = byte;
        d.utf8_length = 1;
        d.utf8_need = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    } else {
        emit(byte, out, count);
    }
}

// Routes one byte to the state that is open.
void feed_byte(KeyDecoder &d, uint8_t byte, int *out, int *count) {
    if (d.utf8_need > 0)
        feed_utf8(d, byte, out, count);
    else if (d.held_length > 0)
        feed_sequence(d, byte, out, count);
    else
        feed_plain(d, byte, out, count);
}

} // namespace

int key_decoder_feed(KeyDecoder &d, uint8_t byte, int *out) {
    int count = 0;
    feed_byte(d, byte, out, &count);
    return count;
}

bool key_decoder_holding(const KeyDecoder &d) {
    return d.held_length > 0 || d.utf8_need > 0;
}

int key_decoder_timeout_ms(const KeyDecoder &d) {
    if (d.held_length > 1) return KEY_SEQUENCE_TIMEOUT_MS;
    return KEY_ESC_TIMEOUT_MS;
}

int key_decoder_expire(KeyDecoder &d, int *out) {
    int count = 0;
    if (d.utf8_need > 0) {
        flush_utf8(d, out, &count);
        return count;
    }
    if (d.held_length == 1)
        emit(0x1B, out, &count);
    else if (d.held_length == 2 && !d.overflow)
        emit(KEY_EXTENDED | (d.held[1] == 'O' ? 0x18 : 0x1A), out, &count); // Alt+O, Alt+[
    reset_sequence(d);
    return count;
}
