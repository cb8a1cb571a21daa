// Value tables, text conversions, defaults and fix-ups of the user record.
#include "userdb/user_record.h"
#include "platform/clock.h"
#include "platform/text_case.h"
#include "program.h"

#include <cstring>
#include <iterator>

namespace {

// Pairs a code with its display text for codes too sparse to index an array, such as the menus
// from 4353 to 4358; lookup() walks such a table in order.
struct CodeName {
    unsigned code;
    const char *name;
};

constexpr CodeName HELP_LEVELS[] = {
    {HELP_HITECH, "HiTech"}, {HELP_EXPERT, "Expert"}, {HELP_REGULAR, "Regular"},
    {HELP_NOVICE, "Novice"}, {HELP_FTB, "FTB"},
};

// Indexed directly by the language value, so an entry's position must equal the digit its text
// starts with.
constexpr const char *LANGUAGES[] = {
    "0 French",   "1 English",  "2 UserLang", "3 UserLang", "4 UserLang",
    "5 UserLang", "6 UserLang", "7 UserLang", "8 UserLang", "9 UserLang",
};

constexpr CodeName STATUSES[] = {
    {STATUS_REUSE, "ReUse"},
    {STATUS_PURGE, "Purge"},
    {STATUS_SDA, "*SDA*"},
};

constexpr CodeName MENUS[] = {
    {MENU_NONE, "NONE"},       {MENU_MAIN, "MAIN"},       {MENU_CONFIG, "CONFIG"},
    {MENU_SYSOP, "SYSOP"},     {MENU_MESSAGE, "MESSAGE"}, {MENU_FILE, "FILE"},
    {MENU_OPED, "OpEd"},       {MENU_LORE, "LORE"},       {MENU_HISTORY, "HISTORY"},
    {MENU_SECTION, "SECTION"}, {4353, "1CUSTOM"},         {4354, "2CUSTOM"},
    {4355, "3CUSTOM"},         {4356, "4CUSTOM"},         {4357, "5CUSTOM"},
    {4358, "6CUSTOM"},
};

// Indexed from 0. Each text must keep three letters, because day_text_into copies exactly three
// bytes.
constexpr const char *MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Indexed by the three public-list bits: name 0x1000 -> 1, time 0x2000 -> 2, city 0x4000 -> 4.
constexpr const char *PUBLICS[] = {
    "Name City Time", "City Time", "Name City ", "City ",
    "Name Time",      "Time",      "Name ",      "Not Listed",
};

// The position in this string is the bit number: 'A' is bit 0, 'Z' bit 25, '0' bit 26 and '5' bit
// 31. key_bit_of_letter computes the inverse, so the two must change together.
constexpr char KEY_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

const char *lookup(const CodeName *table, size_t count, unsigned code, const char *other) {
    for (size_t i = 0; i < count; i++)
        if (table[i].code == code) return table[i].name;
    return other;
}

// Formats a time value in local time, "None" for 0.
std::string time_text(int64_t seconds, const char *format) {
    // 0 stands for "no time", so the epoch second itself cannot be shown as a date.
    if (seconds == 0) return "None";
    struct tm local = clock_local_time(seconds);
    char buffer[40];
    size_t n = clock_format(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

} // namespace

// Keeps at most width - 1 bytes and zeroes the rest, so the field ends in a NUL and holds no
// remains of a longer old text: ten characters into a width of 9 leave eight. The field is cleared
// before the copy, so text must not point into it.
void set_field_text(char *field, size_t width, std::string_view text) {
    // With a width of 0, width - 1 would wrap to the largest size_t and the copy would run past
    // the field.
    if (width == 0) return;
    size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::memset(field, 0, width);
    if (n > 0) std::memcpy(field, text.data(), n); // an empty view may have no data at all
}

// Unlike set_field_text, this uses the full width: a text that fills oec_file has no NUL after it,
// so readers must bound their read by the field size.
void set_oec_file(UserRecord &record, std::string_view text) {
    size_t width = sizeof record.oec_file;
    size_t n = text.size() < width ? text.size() : width;
    std::memset(record.oec_file, 0, width);
    if (n > 0) std::memcpy(record.oec_file, text.data(), n);
}

// Gives -1 for a key without an entry; test for it before storing the result in an 8-bit
// privilege, where it would turn into 255.
int privilege_code_of_key(int key) {
    key = upper_char(key);
    for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
        if (p.key == key) return p.code;
    return -1;
}

char privilege_key(uint8_t code) {
    for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
        if (p.code == code) return p.key;
    return 0;
}

const char *privilege_name(uint8_t privilege) {
    for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
        if (p.code == privilege) return p.name;
    return "Unknown";
}

const char *help_level_name(uint8_t help_level) {
    return lookup(HELP_LEVELS, std::size(HELP_LEVELS), help_level, "Unknown");
}

const char *language_name(uint8_t language) {
    return language < std::size(LANGUAGES) ? LANGUAGES[language] : "  Unknown";
}

// A status outside the table is not an error: it reads as "Normal".
const char *status_name(uint16_t status) {
    return lookup(STATUSES, std::size(STATUSES), status, "Normal");
}

const char *menu_name(uint16_t menu) {
    return lookup(MENUS, std::size(MENUS), menu, "Unknown");
}

// ANSI wins when both video flags are set.
const char *video_name(uint16_t flags) {
    if (flags & FLAG_ANSI) return "ANSI";
    return (flags & FLAG_AVATAR) ? "AVATAR" : "TTY";
}

const char *tabs_name(uint8_t tabs) {
    return tabs == 0 ? "Spc" : "Tab";
}

const char *expire_action_name(uint8_t expire_flags) {
    bool demote = expire_flags & EXPIRE_DEMOTE;
    bool axe = expire_flags & EXPIRE_AXE;
    if (demote && axe) return "Dem/Axe";
    if (demote) return "Demote";
    return axe ? "Axe" : "None";
}

const char *yes_no(uint16_t word, uint16_t bit) {
    return (word & bit) ? "Yes" : "No";
}

// The reverse of yes_no, for bits that switch something off: a set bit reads "No".
const char *no_yes(uint16_t word, uint16_t bit) {
    return (word & bit) ? "No" : "Yes";
}

const char *month_name(int month) {
    return (month >= 1 && month <= 12) ? MONTHS[month - 1] : "";
}

const char *publics_text(uint16_t flags) {
    // Each set bit hides one item. Hidden name and city give 1 | 4 = 5, which selects "Time"; all
    // three give 7, "Not Listed".
    int index = ((flags & FLAG_HIDE_NAME) ? 1 : 0) | ((flags & FLAG_HIDE_TIME) ? 2 : 0) |
                ((flags & FLAG_HIDE_CITY) ? 4 : 0);
    return PUBLICS[index];
}

int key_bit_of_letter(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '5') return 26 + (c - '0');
    return -1;
}

// For each byte of a key mask (bits 0-7, 8-15, ...), the eight characters its values show:
// key_letters takes them eight at a time.
struct KeyByteTexts {
    // The eight characters have no NUL, so they must be copied by length.
    char text[4][256][8];
};
// Evaluated at compile time. For byte 1 with value 0x05, bits 8 and 10 are set, and the text is
// "I.K.....".
constexpr KeyByteTexts make_key_byte_texts() {
    KeyByteTexts t = {};
    for (int b = 0; b < 4; b++)
        for (int v = 0; v < 256; v++)
            for (int i = 0; i < 8; i++)
                t.text[b][v][i] = (v & (1 << i)) ? KEY_LETTERS[8 * b + i] : '.';
    return t;
}
constexpr KeyByteTexts KEY_BYTE_TEXTS = make_key_byte_texts();

// Writes exactly 32 characters and no NUL; out must have room for them. Mask 0x80000001 gives 'A',
// thirty dots and '5'.
void key_letters_into(uint32_t mask, char *out) {
    for (int b = 0; b < 4; b++)
        std::memcpy(out + 8 * b, KEY_BYTE_TEXTS.text[b][(mask >> (8 * b)) & 0xFF], 8);
}

std::string key_letters(uint32_t mask) {
    std::string text(32, '.');
    key_letters_into(mask, text.data());
    return text;
}

std::string date_text(int64_t seconds) {
    return time_text(seconds, "%d %b %Y");
}

// The local day number of a time under a UTC offset.
static int64_t local_day(int64_t seconds, int64_t offset) {
    int64_t t = seconds + offset;
    // Rounds down for times before the epoch too: -1 gives day -1, where plain division would give
    // 0 and merge two days.
    return t >= 0 ? t / 86400 : (t - 86399) / 86400;
}

static bool same_date(const struct tm &a, const struct tm &b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// "%d %b %Y" of a local time as strftime writes it in the C locale, for the years of four
// digits; 0 for the others, which strftime writes. A pass that lists thousands of first-call
// days formats each of them once.
static size_t day_text_into(char *out, const struct tm &t) {
    int year = t.tm_year + 1900;
    // Besides limiting the year to four digits, these checks keep the MONTHS index in range and
    // the day within two digits.
    if (year < 1000 || year > 9999 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 ||
        t.tm_mday > 31)
        return 0;
    out[0] = static_cast<char>('0' + t.tm_mday / 10);
    out[1] = static_cast<char>('0' + t.tm_mday % 10);
    out[2] = ' ';
    std::memcpy(out + 3, MONTHS[t.tm_mon], 3);
    out[6] = ' ';
    // Fills the year from its last digit backwards: 1994 puts '4' in out[10] and '1' in out[7].
    for (int i = 10; i >= 7; i--, year /= 10)
        out[i] = static_cast<char>('0' + year % 10);
    return 11;
}

// Looks the day up in its slot and formats the date only on a miss. The returned view points into
// the cache or a constant, so a later call with the same cache may overwrite its text. At least 16
// bytes are readable from its start, padded with spaces after the text.
std::string_view cached_date_text(DateTextCache &cache, int64_t seconds) {
    static_assert(sizeof cache.scratch >= 16 && sizeof(DateTextCache::Day::text) == 16);
    if (seconds == 0) return {"None            ", 4};
    auto slot = [&](int64_t t) -> DateTextCache::Day & {
        // The unsigned cast keeps the index in range for negative day numbers.
        return cache.days[static_cast<uint64_t>(local_day(t, cache.offset)) % DateTextCache::DAYS];
    };
    DateTextCache::Day &seen = slot(seconds);
    // The stored range decides a hit, while the offset only picks the slot. An outdated offset can
    // therefore cause a miss but not a wrong date.
    if (seconds >= seen.start && seconds < seen.end) return {seen.text, seen.size};
    struct tm local = clock_local_time(seconds);
    size_t n = day_text_into(cache.scratch, local);
    if (n == 0) n = clock_format(cache.scratch, sizeof cache.scratch, "%d %b %Y", &local);
    std::memset(cache.scratch + n, ' ', sizeof cache.scratch - n);
    // Must be set before slot(start) below, so that the day is filed under the offset that later
    // lookups will use.
    cache.offset = local.tm_gmtoff;
    // The day is kept when it is 24 hours of one UTC offset: from its midnight to its last
    // second the offset and the date stay those of this time.
    int64_t start = seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    int64_t end = start + 86400;
    struct tm first = clock_local_time(start);
    struct tm last = clock_local_time(end - 1);
    // A day on which the clocks change may last 23 or 25 hours, so start + 86400 would not be its
    // end. Such a day is formatted anew on each call.
    bool steady = first.tm_gmtoff == local.tm_gmtoff && last.tm_gmtoff == local.tm_gmtoff &&
                  same_date(first, local) && same_date(last, local) && first.tm_hour == 0 &&
                  first.tm_min == 0 && first.tm_sec == 0;
    if (steady && n > 0 && n < sizeof seen.text) {
        // The slot is worked out again because the new offset may select another one than seen. A
        // different day already there is replaced.
        DateTextCache::Day &day = slot(start);
        day.start = start;
        day.end = end;
        std::memcpy(day.text, cache.scratch, sizeof day.text);
        day.size = static_cast<uint8_t>(n);
    }
    return {cache.scratch, n};
}

std::string date_time_text(int64_t seconds) {
    return time_text(seconds, "%d %b %Y  %H:%M:%S");
}

// Clears the whole record first, so fields not set below start at 0. The store's flags are raised
// whichever record is passed.
void new_user_record(Program &prog, UserRecord &record) {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.signature, "OPUS", 4);
    record.screen_height = 22;
    record.screen_width = 78;
    record.file_area = 1;
    record.message_area = 1;
    record.language = 1;
    record.help_level = HELP_NOVICE;
    record.privilege = PRIV_NORMAL;
    record.flags |= FLAG_MORE_PROMPT;
    record.flags2 |= FLAG2_SHOW_TIME;
    record.menu = MENU_MAIN;
    record.calls = 1;
    // A single clock reading makes first_call, last_call and user_id start out equal.
    int64_t now = clock_now();
    record.first_call = static_cast<int32_t>(now);
    record.last_call = static_cast<int32_t>(now);
    record.user_id = static_cast<uint32_t>(now);
    prog.store.record_dirty = true;
    prog.store.index_needed = true;
}

// Returns true when something was mended, so the caller can tell that the record no longer matches
// what was read. A second run finds nothing left to change.
bool normalize_record(UserRecord &record, bool fix_signature) {
    bool changed = false;
    if (record.calls == 0) {
        record.calls = 1;
        changed = true;
    }
    if ((record.flags2 & FLAG2_QUICK_MENU) && record.menu < MENU_MAIN) {
        record.menu = MENU_MAIN;
        changed = true;
    }
    // Expands two-digit years, 85 to 1985; 0 and years from 100 up stay untouched.
    if (record.birth_year >= 1 && record.birth_year <= 99) {
        record.birth_year += 1900;
        changed = true;
    }
    // Only the exact reversed signature is corrected; other contents are left alone.
    if (fix_signature && std::memcmp(record.signature, "SUPO", 4) == 0) {
        std::memcpy(record.signature, "OPUS", 4);
        changed = true;
    }
    return changed;
}

// Name, offset and size all come from the one member name, so they cannot disagree.
#define RECORD_FIELD(f, bits)                                                                      \
    { #f, offsetof(UserRecord, f), sizeof(UserRecord::f), bits }

// Entries must follow the record's layout, reserved fields included. Too few would leave zeroed
// entries at the end, whose offset 0 fails the check below.
constexpr RecordField record_fields[RECORD_FIELD_COUNT] = {
    RECORD_FIELD(name, false),
    RECORD_FIELD(city, false),
    RECORD_FIELD(password, false),
    RECORD_FIELD(phone, false),
    RECORD_FIELD(alias, false),
    RECORD_FIELD(calls, false),
    RECORD_FIELD(privilege, false),
    RECORD_FIELD(help_level, false),
    RECORD_FIELD(tabs, false),
    RECORD_FIELD(language, false),
    RECORD_FIELD(nulls, false),
    RECORD_FIELD(message_area, false),
    RECORD_FIELD(flags, true),
    RECORD_FIELD(keys, true),
    RECORD_FIELD(last_call, false),
    RECORD_FIELD(time_today, false),
    RECORD_FIELD(status, false),
    RECORD_FIELD(upload_total, false),
    RECORD_FIELD(download_total, false),
    RECORD_FIELD(download_today, false),
    RECORD_FIELD(file_area, false),
    RECORD_FIELD(screen_width, false),
    RECORD_FIELD(screen_height, false),
    RECORD_FIELD(credit, false),
    RECORD_FIELD(debit, false),
    RECORD_FIELD(oec_file, false),
    RECORD_FIELD(spann, false),
    RECORD_FIELD(expire_flags, true),
    RECORD_FIELD(expire_date, false),
    RECORD_FIELD(expire_minutes, false),
    RECORD_FIELD(expire_used, false),
    RECORD_FIELD(section_desc, false),
    RECORD_FIELD(reserved_0dc, false),
    RECORD_FIELD(first_call, false),
    RECORD_FIELD(user_id, false),
    RECORD_FIELD(sections, true),
    RECORD_FIELD(menu, false),
    RECORD_FIELD(flags2, true),
    RECORD_FIELD(reserved_0fc, false),
    RECORD_FIELD(address, false),
    RECORD_FIELD(answer, false),
    RECORD_FIELD(reserved_160, false),
    RECORD_FIELD(birth_month, false),
    RECORD_FIELD(birth_day, false),
    RECORD_FIELD(birth_year, false),
    RECORD_FIELD(msgs_read, false),
    RECORD_FIELD(msgs_entered, false),
    RECORD_FIELD(reserved_18c, false),
    RECORD_FIELD(default_protocol, false),
    RECORD_FIELD(msg_macro, false),
    RECORD_FIELD(file_macro, false),
    RECORD_FIELD(default_macro, false),
    RECORD_FIELD(comment, false),
    RECORD_FIELD(signature, false),
    RECORD_FIELD(reserved_304, false),
};

#undef RECORD_FIELD

// True when the table runs through the record without a gap or an overlap.
constexpr bool fields_cover_record() {
    int at = 0;
    for (const RecordField &f : record_fields) {
        // at is where the previous field ended: a larger offset means a gap, a smaller one an
        // overlap.
        if (f.offset != at) return false;
        at += f.size;
    }
    return at == RECORD_SIZE;
}
// A field added, moved or resized in UserRecord without a matching table entry stops the build
// here.
static_assert(fields_cover_record(), "the field table covers each byte of a record once");
