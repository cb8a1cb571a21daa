// Verify: marks records whose name, user ID or phone number looks wrong or occurs twice.
#include "utilities/verify.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "platform/text_lanes.h"
#include "program.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"
#include "utilities/record_pass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

// What the checks compare of one record, 40 bytes as the 16-bit table had it:
//
// Offset  Size  Contents
// 0       4     user_id
// 4       19    name (alias in alias mode): its first 19 bytes up to the NUL, zero-filled
// 23      1     0
// 24      15    phone: its first 15 bytes up to the NUL, zero-filled
// 39      1     0
struct VerifyEntry {
    VerifyEntry() {} // left unset: fill_entry writes every byte
    uint32_t user_id;
    char name[20];
    char phone[16];
};
static_assert(sizeof(VerifyEntry) == 40);

constexpr size_t TABLE_LIMIT = 65400; // the work table stays below this many bytes

// Which checks run.
constexpr int CHECK_NAMES = VERIFY_NAMES;
constexpr int CHECK_IDS = VERIFY_IDS;
constexpr int CHECK_PHONES = VERIFY_PHONES;

// Eight bytes read in place as one word.
uint64_t word_at(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The entries are filled for every record, with no branch on where a text ends: that differs
// from record to record.
#if defined(__SSE2__)
// Sixteen bytes of text upper-cased, the lanes from `length` (-16 to 32) on set to 0.
__m128i upper_cut(__m128i v, int length) {
    return _mm_and_si128(upper_lanes(v), first_lanes(length));
}

// Fills e with the entry of a record: the name's first 19 bytes, the phone's first 15.
void fill_entry(VerifyEntry &e, const UserRecord &r, bool alias) {
    static_assert(sizeof r.alias >= 32 && sizeof r.name >= 32 && sizeof r.phone >= 16);
    static_assert(sizeof e.name == 20 && sizeof e.phone == 16);
    const char *name = alias ? r.alias : r.name;
    __m128i n0 = load_lanes(name), n1 = load_lanes(name + 16), p0 = load_lanes(r.phone);
    int name_length = std::countr_zero(lanes_equal(n0, 0) | lanes_equal(n1, 0) << 16 | 1u << 19);
    int phone_length = std::countr_zero(lanes_equal(p0, 0) | 1u << 15);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(e.name), upper_cut(n0, name_length));
    uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(upper_cut(n1, name_length - 16)));
    std::memcpy(e.name + 16, &tail, sizeof tail); // bytes 16-18 and the zero byte 19
    _mm_storeu_si128(reinterpret_cast<__m128i *>(e.phone), upper_cut(p0, phone_length));
    e.user_id = r.user_id;
}
#else
// Without vectors the entries are filled eight bytes at a time.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t BYTE_ONES = 0x0101010101010101ull;
constexpr uint64_t BYTE_HIGHS = 0x8080808080808080ull;

// Eight bytes of text with a-z changed to A-Z; bytes from 0x80 up stay as they are.
uint64_t upper_word(uint64_t w) {
    uint64_t low7 = w & ~BYTE_HIGHS;
    uint64_t from_a = low7 + BYTE_ONES * (0x80 - 'a'); // high bit set: low7 >= 'a'
    uint64_t past_z = low7 + BYTE_ONES * (0x7F - 'z'); // high bit set: low7 > 'z'
    uint64_t lower = from_a & ~past_z & ~w & BYTE_HIGHS;
    return w - (lower >> 2); // 0x80 >> 2 is the 0x20 between the cases
}

// The mask of the bytes before the first zero byte of w, all of them when it has none: of the
// flags below, the lowest stands exactly at the first zero byte. No branch: where the zero
// byte falls differs from record to record.
uint64_t before_nul(uint64_t w) {
    uint64_t zero = (w - BYTE_ONES) & ~w & BYTE_HIGHS;
    return ((zero & (~zero + 1)) >> 7) - 1;
}

// The next word of a text upper-cased and cut at the text's first zero byte; keep is all ones
// until that byte is passed, then 0, so the words after it become 0.
uint64_t text_word(const char *p, uint64_t &keep) {
    uint64_t w = word_at(p);
    uint64_t mask = keep & before_nul(w);
    keep = 0 - (mask >> 63); // the top byte is kept only when no zero byte came yet
    return upper_word(w) & mask;
}

// Eight or four bytes stored in place.
void put_word(char *p, uint64_t w) {
    std::memcpy(p, &w, sizeof w);
}
void put_half_word(char *p, uint32_t w) {
    std::memcpy(p, &w, sizeof w);
}

// Fills e with the entry of a record: the name's first 19 bytes, the phone's first 15.
void fill_entry(VerifyEntry &e, const UserRecord &r, bool alias) {
    static_assert(sizeof r.alias >= 24 && sizeof r.name >= 24 && sizeof r.phone >= 16);
    static_assert(sizeof e.name == 20 && sizeof e.phone == 16);
    const char *name = alias ? r.alias : r.name;
    uint64_t keep = ~uint64_t{0};
    put_word(e.name, text_word(name, keep));
    put_word(e.name + 8, text_word(name + 8, keep));
    // bytes 16-18 and the zero byte 19
    put_half_word(e.name + 16, static_cast<uint32_t>(text_word(name + 16, keep)) & 0x00FFFFFF);
    keep = ~uint64_t{0};
    put_word(e.phone, text_word(r.phone, keep));
    put_word(e.phone + 8, text_word(r.phone + 8, keep) & 0x00FFFFFFFFFFFFFFull);
    e.user_id = r.user_id;
}

#endif

// A hash of up to three words; its top bits pick a slot of the duplicate search.
uint64_t hash_words(uint64_t a, uint64_t b, uint64_t c) {
    return a * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full + c * 0x165667B19E3779F9ull;
}

// Four bytes read in place as one word.
uint32_t half_word_at(const char *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The three checks: what is suspicious by itself, which values are equal, a hash under which
// equal values meet, and the mark each sets. The entries hold their texts upper-cased and
// zero-filled with the terminating zero bytes (name[19], phone[15]) always 0, so equal first
// 19 or 15 characters are equal 20 or 16 bytes.
struct NameCheck {
    static constexpr uint8_t mark = MARK_NAME;
    static bool suspicious(const VerifyEntry &e) {
        unsigned char c = static_cast<unsigned char>(e.name[0]);
        return c < 0x41 || c > 0x7F;
    }
    static bool equal(const VerifyEntry &a, const VerifyEntry &b) {
        return std::memcmp(a.name, b.name, sizeof a.name) == 0;
    }
    static uint64_t hash(const VerifyEntry &e) {
        return hash_words(word_at(e.name), word_at(e.name + 8), half_word_at(e.name + 16));
    }
};

struct IdCheck {
    static constexpr uint8_t mark = MARK_ID;
    static bool suspicious(const VerifyEntry &e) { return e.user_id == 0; }
    static bool equal(const VerifyEntry &a, const VerifyEntry &b) { return a.user_id == b.user_id; }
    static uint64_t hash(const VerifyEntry &e) { return hash_words(e.user_id, 0, 0); }
};

struct PhoneCheck {
    static constexpr uint8_t mark = MARK_PHONE;
    static bool suspicious(const VerifyEntry &e) {
        unsigned char c = static_cast<unsigned char>(e.phone[0]);
        return c < 0x21 || c > 0x7F;
    }
    static bool equal(const VerifyEntry &a, const VerifyEntry &b) {
        return std::memcmp(a.phone, b.phone, sizeof a.phone) == 0;
    }
    static uint64_t hash(const VerifyEntry &e) {
        return hash_words(word_at(e.phone), word_at(e.phone + 8), 0);
    }
};

// Marks record i (0-based) with mark and the tag.
void mark(std::vector<uint8_t> &tags, size_t i, uint8_t mark) {
    if (i < tags.size()) tags[i] |= static_cast<uint8_t>(mark | TAG_BIT);
}

// One value seen by the duplicate search: a record that holds it, and whether that record
// waits for a later partner. Eight bytes, so that the search of one check stays in the
// processor's first cache.
struct ValueSlot {
    uint32_t record = 0; // record index + 1, with WAITING; 0: the slot is free
    uint32_t tag = 0;    // low bits of the value's hash: most different values differ here
};
constexpr uint32_t WAITING = 0x80000000u;

// Runs one check: each record by itself and in the duplicate search. Each record that does not
// carry the mark yet is paired with the first later record of the same value, and both are
// marked. Going through the records in order, such a record waits for its value until the
// next record of that value comes, whatever that one carries: the same pairs in one pass.
// Of three equal values only the first two are marked unless a later partner comes. One
// check at a time over the whole table: its search then stays in the cache.
template <typename Check>
void run_check(std::vector<uint8_t> &tags, const std::vector<VerifyEntry> &table) {
    size_t count = table.size();
    int bits = std::bit_width(count * 2 + 1);
    size_t slots = size_t{1} << bits;
    std::vector<ValueSlot> values(slots);
    for (size_t i = 0; i < count; i++) {
        const VerifyEntry &e = table[i];
        // Only the record's own value can have marked it yet: a pair marks a record when the
        // later one of the two comes.
        bool suspicious = Check::suspicious(e);
        if (suspicious) mark(tags, i, Check::mark);
        uint64_t h = Check::hash(e);
        uint32_t tag = static_cast<uint32_t>(h);
        size_t at = static_cast<size_t>(h >> (64 - bits));
        while (
            values[at].record != 0 &&
            (values[at].tag != tag || !Check::equal(table[(values[at].record & ~WAITING) - 1], e)))
            at = (at + 1) & (slots - 1);
        ValueSlot &v = values[at];
        uint32_t record = static_cast<uint32_t>(i + 1);
        if (v.record & WAITING) {
            mark(tags, (v.record & ~WAITING) - 1, Check::mark);
            mark(tags, i, Check::mark);
            v.record &= ~WAITING;
        } else if (!suspicious) {
            v.record = record | WAITING; // any record of the value serves the comparisons
        } else if (v.record == 0) {
            v.record = record;
        }
        v.tag = tag;
    }
}

// The question: which checks, or 0 after Esc.
int ask_checks(Program &prog) {
    clear_status_line(prog);
    con_printf(prog, "Check for valid Names, Id's, Phone #'s, or All? [n/i/p/A]: ");
    switch (wait_for_choice(prog, "NIPA\r")) {
    case 'N':
        return CHECK_NAMES;
    case 'I':
        return CHECK_IDS;
    case 'P':
        return CHECK_PHONES;
    case KEY_ESC:
        return 0;
    default:
        return CHECK_NAMES | CHECK_IDS | CHECK_PHONES;
    }
}

// Reads every record into the table and clears its tag_table byte.
void read_table(Program &prog, std::vector<VerifyEntry> &table) {
    StoreState &store = prog.store;
    uint32_t count = store.record_count;
    std::vector<uint8_t> &tags = prog.editor.tag_table;
    if (tags.size() < count + 2u) tags.resize(count + 2u, 0);
    int step = progress_step(count);
    int shown = -1;
    con_printf(prog, "Reading... ");
    bool alias = (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
    RecordReadAhead ahead;
    uint32_t next_shown = 0;
    for (uint32_t r = 1; r <= count; r++) {
        show_progress(prog, r, count, step, shown, next_shown);
        // The record is taken where the block holds it: its fix-ups touch none of these
        // fields. A record that cannot be read leaves record_buffer as read_record does.
        const UserRecord *record =
            peek_record_ahead(prog, ahead, store.db_handle, static_cast<uint16_t>(r));
        fill_entry(table[r - 1], record ? *record : store.record_buffer, alias);
        tags[r - 1] = 0;
    }
    // record_buffer is read again for the record shown next.
    store.record_dirty = false;
}

} // namespace

void verify_database(Program &prog) {
    int checks = ask_checks(prog);
    if (checks == 0) return;
    clear_status_line(prog);
    StoreState &store = prog.store;
    uint32_t count = store.record_count;
    if (size_t{count} * sizeof(VerifyEntry) >= TABLE_LIMIT) {
        con_printf(prog, "Too Many Records! ");
        pause_ms(prog, 1000);
        return;
    }
    std::vector<VerifyEntry> table;
    try {
        table.resize(count);
    } catch (const std::bad_alloc &) {
        fatal_exit(prog, WARN_MEMORY);
        return;
    }
    read_table(prog, table);
    clear_status_line(prog);
    con_printf(prog, "Checking ");
    std::vector<uint8_t> &tags = prog.editor.tag_table;
    if (checks & CHECK_NAMES) {
        con_printf(prog, "Names... ");
        run_check<NameCheck>(tags, table);
    }
    if (checks & CHECK_IDS) {
        con_printf(prog, "ID's... ");
        run_check<IdCheck>(tags, table);
    }
    if (checks & CHECK_PHONES) {
        con_printf(prog, "Phone #'s... ");
        run_check<PhoneCheck>(tags, table);
    }
    uint32_t suspicious = 0, first = 0;
    for (uint32_t r = 1; r <= count; r++) {
        if (!(prog.editor.tag_table[r - 1] & TAG_BIT)) continue;
        suspicious++;
        if (first == 0) first = r;
    }
    if (suspicious == 0)
        con_printf(prog, "No");
    else
        con_printf(prog, "%u", suspicious);
    con_printf(prog, " Suspicious Record%s. ", suspicious == 1 ? "" : "s");
    pause_ms(prog, 2000);
    store.current_record = static_cast<uint16_t>(first ? first : 1);
}

std::vector<uint8_t> verify_marks(const std::vector<UserRecord> &records, bool alias_mode,
                                  int checks) {
    std::vector<VerifyEntry> table(records.size());
    for (size_t i = 0; i < records.size(); i++)
        fill_entry(table[i], records[i], alias_mode);
    std::vector<uint8_t> tags(records.size(), 0);
    if (checks & VERIFY_NAMES) run_check<NameCheck>(tags, table);
    if (checks & VERIFY_IDS) run_check<IdCheck>(tags, table);
    if (checks & VERIFY_PHONES) run_check<PhoneCheck>(tags, table);
    return tags;
}
