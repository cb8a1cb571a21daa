// Verify: marks records whose name, user ID or phone number looks wrong or occurs twice.
#include "utilities/verify.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "program.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"

#include <algorithm>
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

// Copies a text field's first width bytes up to its NUL into out, zero-filling the rest.
void copy_prefix(char *out, const char *field, size_t field_size, size_t width) {
    size_t n = strnlen(field, std::min(field_size, width));
    std::memcpy(out, field, n);
    std::memset(out + n, 0, width - n);
}

// A text with its letters upper-cased, as the duplicate tests compare them.
template <size_t N>
void fold_case(char (&text)[N]) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The entry of a record, its texts upper-cased.
VerifyEntry entry_of(const UserRecord &r, bool alias) {
    VerifyEntry e = {};
    e.user_id = r.user_id;
    if (alias)
        copy_prefix(e.name, r.alias, sizeof r.alias, 19);
    else
        copy_prefix(e.name, r.name, sizeof r.name, 19);
    copy_prefix(e.phone, r.phone, sizeof r.phone, 15);
    fold_case(e.name);
    fold_case(e.phone);
    return e;
}

// The progress step of the reading pass.
int progress_step(uint32_t count) {
    if (count < 100) return 24;
    if (count < 200) return 19;
    if (count < 300) return 13;
    if (count < 400) return 9;
    if (count < 500) return 4;
    if (count < 600) return 2;
    return 1;
}

// One check over the table: which field, what is suspicious by itself, which mark it sets.
struct Check {
    uint8_t mark;
    bool (*suspicious)(const VerifyEntry &e);
    int (*compare)(const VerifyEntry &a, const VerifyEntry &b); // <0, 0, >0 like memcmp
};

bool name_suspicious(const VerifyEntry &e) {
    unsigned char c = static_cast<unsigned char>(e.name[0]);
    return c < 0x41 || c > 0x7F;
}
bool id_suspicious(const VerifyEntry &e) {
    return e.user_id == 0;
}
bool phone_suspicious(const VerifyEntry &e) {
    unsigned char c = static_cast<unsigned char>(e.phone[0]);
    return c < 0x21 || c > 0x7F;
}
// The entries hold their texts upper-cased, so equal values compare equal bytewise.
int name_compare(const VerifyEntry &a, const VerifyEntry &b) {
    return std::memcmp(a.name, b.name, 19);
}
int id_compare(const VerifyEntry &a, const VerifyEntry &b) {
    return a.user_id < b.user_id ? -1 : a.user_id > b.user_id ? 1 : 0;
}
int phone_compare(const VerifyEntry &a, const VerifyEntry &b) {
    return std::memcmp(a.phone, b.phone, 15);
}

const Check names_check = {MARK_NAME, name_suspicious, name_compare};
const Check ids_check = {MARK_ID, id_suspicious, id_compare};
const Check phones_check = {MARK_PHONE, phone_suspicious, phone_compare};

// Marks record i (0-based) with mark and the tag.
void mark(std::vector<uint8_t> &tags, size_t i, uint8_t mark) {
    if (i < tags.size()) tags[i] |= static_cast<uint8_t>(mark | TAG_BIT);
}

bool marked(const std::vector<uint8_t> &tags, size_t i, uint8_t mark) {
    return i < tags.size() && (tags[i] & mark);
}

// Runs one check: every record by itself, then the duplicate search. Each record that does not
// carry the mark yet is paired with the first later record of the same value, and both are
// marked. With the records of one value in record order, that first later record is simply
// the next one of the group, so sorting by value replaces comparing every pair.
void run_check(std::vector<uint8_t> &tags, const std::vector<VerifyEntry> &table,
               const Check &check) {
    size_t count = table.size();
    for (size_t i = 0; i < count; i++)
        if (check.suspicious(table[i])) mark(tags, i, check.mark);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; i++)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return check.compare(table[a], table[b]) < 0; });
    for (size_t k = 0; k + 1 < count; k++) {
        uint32_t i = order[k];
        uint32_t next = order[k + 1];
        if (marked(tags, i, check.mark)) continue;
        if (check.compare(table[i], table[next]) != 0) continue;
        mark(tags, i, check.mark);
        mark(tags, next, check.mark);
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
    bool alias = (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
    int step = progress_step(count);
    int shown = -1;
    con_printf(prog, "Reading... ");
    RecordReadAhead ahead;
    for (uint32_t r = 1; r <= count; r++) {
        int p = static_cast<int>(100 - (count - r) * 100 / count);
        if (p / step != shown) {
            shown = p / step;
            con_printf(prog, "%3i%%\b\b\b\b", p);
        }
        read_record_ahead(prog, ahead, store.db_handle, static_cast<uint16_t>(r));
        table[r - 1] = entry_of(store.record_buffer, alias);
        tags[r - 1] = 0;
    }
    // record_buffer holds the last record, not the one shown next.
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
        table.assign(count, VerifyEntry{});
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
        run_check(tags, table, names_check);
    }
    if (checks & CHECK_IDS) {
        con_printf(prog, "ID's... ");
        run_check(tags, table, ids_check);
    }
    if (checks & CHECK_PHONES) {
        con_printf(prog, "Phone #'s... ");
        run_check(tags, table, phones_check);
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
    std::vector<VerifyEntry> table;
    table.reserve(records.size());
    for (const UserRecord &r : records)
        table.push_back(entry_of(r, alias_mode));
    std::vector<uint8_t> tags(records.size(), 0);
    if (checks & VERIFY_NAMES) run_check(tags, table, names_check);
    if (checks & VERIFY_IDS) run_check(tags, table, ids_check);
    if (checks & VERIFY_PHONES) run_check(tags, table, phones_check);
    return tags;
}
