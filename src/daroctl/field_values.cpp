/*
 * Converts the fields of a binary user record to text and back, driven by a table that pairs each
 * entry of record_fields with a kind. The kind picks both how field_value writes a field and how
 * set_field_value reads it, so the two switches have to change together. Bytes that the field
 * texts cannot carry are listed by record_rest as offset:hex patches. To rebuild a record,
 * build_record starts from zeros, sets the named fields and applies those patches last.
 */
#include "daroctl/field_values.h"

#include "platform/clock.h"
#include "platform/cp437.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The kind of each field that is not a plain number.
struct KindOf {
    // Compared with the record's field names by exact case; an entry that matches none has no
    // effect.
    const char *name;
    FieldKind kind;
};

// A field of the record that is not listed here is treated as UNSIGNED, so a new text, time or
// signed field needs an entry.
constexpr KindOf special_kinds[] = {
    {"name", FieldKind::TEXT},
    {"city", FieldKind::TEXT},
    {"password", FieldKind::TEXT},
    {"phone", FieldKind::TEXT},
    {"alias", FieldKind::TEXT},
    {"privilege", FieldKind::PRIVILEGE},
    {"help_level", FieldKind::HELP},
    {"keys", FieldKind::KEYS},
    {"last_call", FieldKind::TIME},
    {"oec_file", FieldKind::FIXED_TEXT},
    {"spann", FieldKind::HEX},
    {"expire_date", FieldKind::TIME},
    {"section_desc", FieldKind::TEXT},
    {"reserved_0dc", FieldKind::HEX},
    {"first_call", FieldKind::TIME},
    {"sections", FieldKind::KEYS},
    {"reserved_0fc", FieldKind::HEX},
    {"address", FieldKind::TEXT},
    {"answer", FieldKind::TEXT},
    {"reserved_160", FieldKind::HEX},
    {"msgs_entered", FieldKind::SIGNED},
    {"reserved_18c", FieldKind::HEX},
    {"msg_macro", FieldKind::TEXT},
    {"file_macro", FieldKind::TEXT},
    {"default_macro", FieldKind::TEXT},
    {"comment", FieldKind::TEXT},
    {"signature", FieldKind::FIXED_TEXT},
    {"reserved_304", FieldKind::HEX},
};

// Each pair is a code in decimal text and its name. The code is text because field_value compares
// it with to_string of the byte, while set_field_value turns it back with atoi.
constexpr const char *HELP_NAMES[][2] = {
    {"0", "Hitech"}, {"2", "Expert"}, {"4", "Regular"}, {"6", "Novice"}, {"255", "FTB"}};

// The field's bytes in r.
const uint8_t *bytes_of(const UserRecord &r, const FieldInfo &f) {
    return reinterpret_cast<const uint8_t *>(&r) + f.field->offset;
}
uint8_t *bytes_of(UserRecord &r, const FieldInfo &f) {
    return reinterpret_cast<uint8_t *>(&r) + f.field->offset;
}

// The field as a little-endian unsigned number.
unsigned long long get_unsigned(const UserRecord &r, const FieldInfo &f) {
    const uint8_t *b = bytes_of(r, f);
    unsigned long long v = 0;
    // Going from the last byte down leaves the first byte lowest, whatever the machine's own byte
    // order: bytes 34 12 give 0x1234.
    for (int i = f.field->size - 1; i >= 0; i--)
        v = (v << 8) | b[i];
    return v;
}

// The field as a little-endian two's-complement number.
long long get_signed(const UserRecord &r, const FieldInfo &f) {
    unsigned long long v = get_unsigned(r, f);
    int bits = f.field->size * 8;
    // With the top bit set, the value less 2^bits is the negative number: one byte ff is 255 - 256
    // = -1. At 64 bits that shift would be undefined, and the plain cast below does the work.
    if (bits < 64 && (v >> (bits - 1)) & 1) return static_cast<long long>(v) - (1LL << bits);
    return static_cast<long long>(v);
}

// Stores the low byte first and drops whatever does not fit the field, so callers check the range
// beforehand. A negative number cast to unsigned keeps its two's-complement bytes and reads back
// through get_signed.
void put_unsigned(UserRecord &r, const FieldInfo &f, unsigned long long v) {
    uint8_t *b = bytes_of(r, f);
    for (int i = 0; i < f.field->size; i++, v >>= 8)
        b[i] = static_cast<uint8_t>(v);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter: tolower is undefined for negative values, which a plain
    // char above 0x7f can be.
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A decimal number of the whole text (a sign allowed when signed_ok).
bool parse_number(std::string_view text, bool signed_ok, long long &out) {
    // The longest long long in decimal, -9223372036854775808, has 20 characters.
    if (text.empty() || text.size() > 20) return false;
    std::string s(text);
    char *end = nullptr;
    errno = 0;
    // A minus is refused here because strtoll would take it; a leading plus passes in either mode.
    if (!signed_ok && s[0] == '-') return false;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll skips leading blanks, so the first character is tested separately. The test of end
    // refuses trailing text such as "12x" and text with no digits, and errno catches overflow.
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    out = v;
    return true;
}

// UTF-8 text as code page 437 bytes; false at a byte sequence or character it cannot take.
bool utf8_to_cp437(std::string_view text, std::string &out, std::string &error) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        // The lead byte's high bits tell how many continuation bytes follow: c3 >> 5 is 6, so one.
        // A stray continuation byte matches no pattern and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused and not read past.
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size())) {
            error = "text in UTF-8";
            return false;
        }
        if (extra > 0) {
            // The mask keeps the lead byte's payload, 5, 4 or 3 bits for 1, 2 or 3 extra bytes.
            // For c3 a9 that is 3, and the loop makes it (3 << 6) | 29 hex = e9 hex.
            cp = c & (0x3F >> extra);
            for (int k = 1; k <= extra; k++) {
                unsigned char n = static_cast<unsigned char>(text[i + k]);
                if ((n & 0xC0) != 0x80) {
                    error = "text in UTF-8";
                    return false;
                }
                cp = (cp << 6) | (n & 0x3F);
            }
        }
        int byte = cp < 0x80 ? static_cast<int>(cp) : cp437_from_unicode(cp);
        if (byte < 0) {
            error = "characters of code page 437";
            return false;
        }
        out += static_cast<char>(byte);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round the era down.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "2026-01-31T14:05:00-05:00": local time under TZ with its offset, so it reads back exactly.
std::string iso_time(int64_t seconds) {
    // Zero means no time, and parse_time turns the empty text back into 0.
    if (seconds == 0) return "";
    struct tm t = clock_local_time(seconds);
    char buf[40];
    long off = t.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    // The sign is split off first so that both divisions work on a positive number: -18000 prints
    // as -05:00.
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, sign, off / 3600,
                  (off / 60) % 60);
    return buf;
}

// An ISO 8601 date with optional time and offset, or the screen's "31 Jan 2026"; "" or
// "none" is no time (0).
bool parse_time(std::string_view text, int64_t &out) {
    std::string s(text);
    if (s.empty() || equal_nocase(s, "none")) {
        out = 0;
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, n = 0;
    struct tm t = {};
    char month[4] = {};
    // %n gives the number of characters consumed, and comparing it with the size refuses anything
    // after the year. This form therefore takes no time of day.
    if (std::sscanf(s.c_str(), "%2d %3s %4d%n", &d, month, &y, &n) == 3 &&
        static_cast<size_t>(n) == s.size()) {
        static const char *names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
        for (int i = 0; i < 12; i++)
            if (equal_nocase(month, names[i])) mo = i + 1;
        if (mo == 0) return false;
    } else if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) {
        return false;
    }
    // From here on, at is the index of the first character not yet read; each part found moves it
    // forward.
    size_t at = static_cast<size_t>(n);
    if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
        int m2 = 0;
        if (std::sscanf(s.c_str() + at + 1, "%2d:%2d%n", &h, &mi, &m2) != 2 || m2 != 5)
            return false;
        // Six is the separator plus the five characters of HH:MM.
        at += 6;
        if (at < s.size() && s[at] == ':') {
            if (std::sscanf(s.c_str() + at + 1, "%2d%n", &sec, &m2) != 1 || m2 != 2) return false;
            at += 3;
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
    long long value;
    // Without an offset the text is local time. A tm_isdst of -1 marks daylight saving as unknown,
    // so it is not forced on or off.
    if (at == s.size()) {
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = sec;
        t.tm_isdst = -1;
        value = clock_make_time(&t);
    } else {
        long off = 0;
        if (s[at] == 'Z' && at + 1 == s.size()) {
            off = 0;
        } else {
            int oh = 0, om = 0, m2 = 0;
            if ((s[at] != '+' && s[at] != '-') ||
                std::sscanf(s.c_str() + at + 1, "%2d:%2d%n", &oh, &om, &m2) != 2 ||
                at + 1 + static_cast<size_t>(m2) != s.size())
                return false;
            off = (oh * 3600L + om * 60L) * (s[at] == '-' ? -1 : 1);
        }
        // The offset is how far local time is ahead of UTC, hence subtracted: 14:05 at -05:00 has
        // off = -18000 and becomes 19:05 UTC.
        value = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                h * 3600 + mi * 60 + sec - off;
    }
    // Times are held to the signed 32-bit range, since put_unsigned would silently cut a larger
    // value in a four-byte field.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = value;
    return true;
}

std::string hex_of(const uint8_t *b, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

bool parse_hex(std::string_view text, std::string &out) {
    // Each byte takes two digits. An empty text passes and gives no bytes, which matches what
    // field_value writes for an all-zero HEX field.
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; k++) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + k])));
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out += static_cast<char>(v);
    }
    return true;
}

// What a field takes, for the error of a bad value.
std::string accepted(const FieldInfo &f) {
    switch (f.kind) {
    case FieldKind::TEXT:
        // One byte less than the field, which keeps room for the terminator; FIXED_TEXT may fill
        // its field entirely.
        return "text of at most " + std::to_string(f.field->size - 1) +
               " characters of code page 437";
    case FieldKind::FIXED_TEXT:
        return "text of at most " + std::to_string(f.field->size) + " characters of code page 437";
    case FieldKind::UNSIGNED:
        // A one-byte field gives (1 << 8) - 1 = 255. Eight bytes are handled apart because a shift
        // by 64 is undefined.
        return "a whole number from 0 to " +
               std::to_string(f.field->size >= 8 ? ULLONG_MAX : (1ULL << (f.field->size * 8)) - 1);
    case FieldKind::SIGNED:
        return "a whole number from -2147483648 to 2147483647";
    case FieldKind::TIME:
        return "a date as 2026-01-31, 2026-01-31T14:05[:00][+01:00] or 31 Jan 2026, or none";
    case FieldKind::PRIVILEGE:
        return "a privilege (SysOp, AsstSysOp, Clerk, Extra, Favored, Privileged, Worthy, "
               "Normal, Limited, Disgrace, Twit, Hidden), its letter, or a code 0-255";
    case FieldKind::KEYS:
        return "key letters A-Z and digits 0-5 (\"ABX1\"), or nothing for none";
    case FieldKind::HELP:
        return "a help level (Hitech, Expert, Regular, Novice, FTB) or a code 0-255";
    case FieldKind::HEX:
        return "hexadecimal bytes, at most " + std::to_string(f.field->size);
    }
    return "";
}

} // namespace

// Built on the first call and never changed afterwards, so the pointers find_field returns stay
// valid. The order is that of record_fields, and each entry points into that table.
const std::vector<FieldInfo> &all_fields() {
    static const std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> v;
        for (const RecordField &rf : record_fields) {
            FieldKind kind = FieldKind::UNSIGNED;
            for (const KindOf &k : special_kinds)
                if (std::strcmp(k.name, rf.name) == 0) kind = k.kind;
            v.push_back({&rf, kind});
        }
        return v;
    }();
    return fields;
}

// Ignores case and returns a null pointer for an unknown name, which build_record reports as an
// error.
const FieldInfo *find_field(std::string_view name) {
    for (const FieldInfo &f : all_fields())
        if (equal_nocase(f.field->name, name)) return &f;
    return nullptr;
}

// Writes the text that set_field_value reads back. What the text leaves out, such as bytes after a
// terminator, is found by record_rest through comparison.
std::string field_value(const UserRecord &r, const FieldInfo &f) {
    const uint8_t *b = bytes_of(r, f);
    size_t size = f.field->size;
    switch (f.kind) {
    case FieldKind::TEXT:
    case FieldKind::FIXED_TEXT: {
        // A text field's last byte is its terminator's place: a text filling it carries that
        // byte in the record's rest, so the value always fits back.
        size_t room = f.kind == FieldKind::TEXT ? size - 1 : size;
        const char *text = reinterpret_cast<const char *>(b);
        return cp437_to_utf8(std::string_view(text, strnlen(text, room)));
    }
    case FieldKind::UNSIGNED:
        return std::to_string(get_unsigned(r, f));
    case FieldKind::SIGNED:
        return std::to_string(get_signed(r, f));
    case FieldKind::TIME:
        return iso_time(get_signed(r, f));
    case FieldKind::PRIVILEGE: {
        for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
            if (p.code == b[0]) return p.name;
        // A code without a name is written as a number, a form set_field_value also accepts, so
        // unknown codes survive.
        return std::to_string(b[0]);
    }
    case FieldKind::HELP:
        for (const auto &h : HELP_NAMES)
            if (std::to_string(b[0]) == h[0]) return h[1];
        return std::to_string(b[0]);
    case FieldKind::KEYS: {
        std::string letters = key_letters(static_cast<uint32_t>(get_unsigned(r, f))), out;
        for (char c : letters)
            if (c != '.') out += c;
        return out;
    }
    case FieldKind::HEX: {
        size_t n = size;
        // Trailing zero bytes are left out because set_field_value clears the field before
        // copying: 01 00 00 is written as "01" and comes back whole.
        while (n > 0 && b[n - 1] == 0)
            n--;
        return hex_of(b, n);
    }
    }
    return "";
}

// Gives the text to show, with names and dates in place of codes. It need not read back: the 0x
// form of the flags, for one, is refused by parse_number, which takes decimal only.
std::string field_display(const UserRecord &r, const FieldInfo &f) {
    std::string name = f.field->name;
    if (f.kind == FieldKind::TIME)
        return name == "expire_date" ? date_text(r.expire_date) : date_time_text(get_signed(r, f));
    if (f.kind == FieldKind::KEYS) return key_letters(static_cast<uint32_t>(get_unsigned(r, f)));
    if (name == "privilege") return privilege_name(r.privilege);
    if (name == "help_level") return help_level_name(r.help_level);
    if (name == "language") return language_name(r.language);
    if (name == "status") return status_name(r.status);
    if (name == "menu") return menu_name(r.menu);
    if (name == "tabs") return tabs_name(r.tabs);
    if (name == "flags" || name == "flags2" || name == "expire_flags") {
        char buf[16];
        // Two digits per byte, so the width follows the field: a one-byte 5 shows as 0x05.
        std::snprintf(buf, sizeof buf, "0x%0*llX", f.field->size * 2, get_unsigned(r, f));
        return buf;
    }
    return field_value(r, f);
}

// Each kind checks the whole text before it writes, so a refused value leaves the record as it
// was. The error is set only on failure.
bool set_field_value(UserRecord &r, const FieldInfo &f, std::string_view text, std::string &error) {
    uint8_t *b = bytes_of(r, f);
    size_t size = f.field->size;
    bool ok = true;
    switch (f.kind) {
    case FieldKind::TEXT:
    case FieldKind::FIXED_TEXT: {
        std::string bytes, why;
        size_t room = f.kind == FieldKind::TEXT ? size - 1 : size;
        // Conversion comes first because the limit counts code page 437 bytes, not UTF-8 ones: a
        // two-byte letter takes one. An embedded NUL is refused since field_value would stop
        // reading there.
        ok = utf8_to_cp437(text, bytes, why) && bytes.size() <= room &&
             bytes.find('\0') == std::string::npos;
        if (ok) {
            // Clearing the field first keeps the tail of a longer old text from staying behind the
            // new one.
            std::memset(b, 0, size);
            std::memcpy(b, bytes.data(), bytes.size());
        }
        break;
    }
    case FieldKind::UNSIGNED:
    case FieldKind::SIGNED: {
        long long v = 0;
        bool is_signed = f.kind == FieldKind::SIGNED;
        ok = parse_number(text, is_signed, v);
        int bits = static_cast<int>(size) * 8;
        // One byte takes v < 256. The test for 64 bits comes first because it avoids an undefined
        // shift.
        if (ok && !is_signed)
            ok = bits >= 64 || static_cast<unsigned long long>(v) < (1ULL << bits);
        // For four bytes this is -2147483648 to 2147483647.
        if (ok && is_signed) ok = v >= -(1LL << (bits - 1)) && v < (1LL << (bits - 1));
        if (ok) put_unsigned(r, f, static_cast<unsigned long long>(v));
        break;
    }
    case FieldKind::TIME: {
        int64_t v = 0;
        ok = parse_time(text, v);
        if (ok) put_unsigned(r, f, static_cast<unsigned long long>(v));
        break;
    }
    case FieldKind::PRIVILEGE: {
        int code = -1;
        for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
            if (equal_nocase(p.name, text)) code = p.code;
        // Names are tried first, then a single character as a privilege letter, then a number. A
        // lone digit is thus read as a number only if the letter lookup gives a negative result.
        if (code < 0 && text.size() == 1) code = privilege_code_of_key(text[0]);
        long long v;
        if (code < 0 && parse_number(text, false, v) && v <= 255) code = static_cast<int>(v);
        ok = code >= 0;
        if (ok) b[0] = static_cast<uint8_t>(code);
        break;
    }
    case FieldKind::HELP: {
        int code = -1;
        for (const auto &h : HELP_NAMES)
            if (equal_nocase(h[1], text)) code = std::atoi(h[0]);
        long long v;
        // A number needs no entry in HELP_NAMES: "7" is stored as 7, and field_value writes it as
        // a number again.
        if (code < 0 && parse_number(text, false, v) && v <= 255) code = static_cast<int>(v);
        ok = code >= 0;
        if (ok) b[0] = static_cast<uint8_t>(code);
        break;
    }
    case FieldKind::KEYS: {
        uint32_t mask = 0;
        for (char c : text) {
            if (c == '.') continue;
            int bit = key_bit_of_letter(c);
            if (bit < 0) {
                ok = false;
                // Leaves the loop over the letters, not the switch; ok is false by then, so the
                // partial mask is not stored. Repeated letters do no harm, as they set the same
                // bit.
                break;
            }
            mask |= 1u << bit;
        }
        if (ok) put_unsigned(r, f, mask);
        break;
    }
    case FieldKind::HEX: {
        std::string bytes;
        ok = parse_hex(text, bytes) && bytes.size() <= size;
        if (ok) {
            std::memset(b, 0, size);
            std::memcpy(b, bytes.data(), bytes.size());
        }
        break;
    }
    }
    if (!ok)
        error =
            std::string(f.field->name) + ": \"" + std::string(text) + "\" is not " + accepted(f);
    return ok;
}

// Rebuilds the record from its own field texts and lists each run of bytes that differs, with the
// original's content. If bytes 12 and 13 hold ff 01 and the rebuilt ones 00 00, the patch is
// "12:ff01". Bytes outside every field show up as well when they are not zero.
std::string record_rest(const UserRecord &r) {
    UserRecord rebuilt;
    // The same zero start as in build_record; otherwise the differences would not fit the record
    // it produces.
    std::memset(&rebuilt, 0, sizeof rebuilt);
    std::string error;
    // The result is ignored on purpose of the comparison: a text that is refused leaves its field
    // zero, and the field's nonzero bytes then appear in the rest.
    for (const FieldInfo &f : all_fields())
        set_field_value(rebuilt, f, field_value(r, f), error);
    const uint8_t *a = reinterpret_cast<const uint8_t *>(&r);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&rebuilt);
    std::string rest;
    for (int i = 0; i < RECORD_SIZE;) {
        if (a[i] == b[i]) {
            i++;
            continue;
        }
        int start = i;
        while (i < RECORD_SIZE && a[i] != b[i])
            i++;
        if (!rest.empty()) rest += ' ';
        rest += std::to_string(start) + ":" + hex_of(a + start, static_cast<size_t>(i - start));
    }
    return rest;
}

// Patches are applied from left to right, so a later one wins where they overlap. On a bad patch
// it stops, with the earlier ones already written. An empty rest changes nothing.
bool apply_rest(UserRecord &r, std::string_view rest, std::string &error) {
    auto *bytes = reinterpret_cast<uint8_t *>(&r);
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find(' ', at);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view patch = rest.substr(at, end - at);
        at = end + 1;
        // Extra spaces between patches give empty pieces, which are skipped.
        if (patch.empty()) continue;
        size_t colon = patch.find(':');
        long long offset = -1;
        std::string data;
        // The missing colon is tested first, as the substr calls after it rely on a real position.
        // parse_number refuses a minus, so the offset cannot be negative.
        if (colon == std::string_view::npos ||
            !parse_number(patch.substr(0, colon), false, offset) ||
            !parse_hex(patch.substr(colon + 1), data) ||
            offset + static_cast<long long>(data.size()) > RECORD_SIZE) {
            error = "_rest: \"" + std::string(patch) + "\" is not offset:hex within the record";
            return false;
        }
        std::memcpy(bytes + offset, data.data(), data.size());
    }
    return true;
}

// Fields not named stay zero, and a name given twice keeps its last value. On failure the record
// is left partly filled, so use it only when the result is true.
bool build_record(const std::vector<std::pair<std::string, std::string>> &values,
                  std::string_view rest, UserRecord &out, std::string &error) {
    std::memset(&out, 0, sizeof out);
    for (const auto &[name, value] : values) {
        const FieldInfo *f = find_field(name);
        if (!f) {
            error = "\"" + name + "\" is not a field of the record";
            return false;
        }
        if (!set_field_value(out, *f, value, error)) return false;
    }
    // Applied last because patches hold the original's exact bytes, and a field set afterwards
    // would clear or overwrite them.
    return apply_rest(out, rest, error);
}

// Gives a field as a number: codes for privilege and help level, the bit mask for keys, seconds
// for times. Text and hex fields set ok to false and return 0, so check ok before using a zero.
long long field_number(const UserRecord &r, const FieldInfo &f, bool &ok) {
    ok = true;
    switch (f.kind) {
    case FieldKind::UNSIGNED:
    case FieldKind::PRIVILEGE:
    case FieldKind::HELP:
    case FieldKind::KEYS:
        return static_cast<long long>(get_unsigned(r, f));
    case FieldKind::SIGNED:
    case FieldKind::TIME:
        return get_signed(r, f);
    default:
        ok = false;
        return 0;
    }
}
