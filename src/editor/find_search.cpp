// Find and search: the Find dialog, the '0' key that continues its search, and the search
// through the records after the current one.
#include "editor/find_search.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "platform/text_case.h"
#include "platform/text_lanes.h"
#include "program.h"
#include "userdb/record_store.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Codes of search_field.
constexpr uint16_t FIND_PRIV = 0x0001;
constexpr uint16_t FIND_NAME = 0x0002;
constexpr uint16_t FIND_CITY = 0x0008;
constexpr uint16_t FIND_ADDRESS = 0x0010;
constexpr uint16_t FIND_PASSWORD = 0x0020;
constexpr uint16_t FIND_PHONE = 0x0040;
constexpr uint16_t FIND_ALIAS = 0x0080;
constexpr uint16_t FIND_ANSWER = 0x0400;
constexpr uint16_t FIND_KEYS = 0x2000;
constexpr uint16_t FIND_TAGGED = 0x4000;
constexpr uint16_t FIND_COMMENT = 0x8000;

constexpr uint8_t TAG_BIT = 0x01;
constexpr size_t COMPARED_CHARS = 35; // of a record's text field

// One choice of the field question.
struct SearchField {
    char letter;
    uint16_t code;
    const char *prompt; // the value question of a text field, else null
    int size;           // edit_line buffer size (the alias-mode size where they differ)
    int capitalise;
};

const SearchField SEARCH_FIELDS[] = {
    {'A', FIND_ALIAS, "Alias: ", 32, 1},     {'C', FIND_CITY, "City: ", 36, 1},
    {'K', FIND_KEYS, nullptr, 0, 0},         {'N', FIND_NAME, "Real Name: ", 36, 1},
    {'O', FIND_COMMENT, "Comment: ", 36, 0}, {'P', FIND_PASSWORD, "Password: ", 16, 0},
    {'#', FIND_PHONE, "Telephone: ", 16, 0}, {'S', FIND_ADDRESS, "Address: ", 32, 1},
    {'T', FIND_TAGGED, nullptr, 0, 0},       {'V', FIND_PRIV, nullptr, 0, 0},
    {'W', FIND_ANSWER, "Answer: ", 36, 0},
};

// The privilege codes of the priV question's letters.
struct PrivLetter {
    char letter;
    uint8_t code;
};
const PrivLetter PRIV_LETTERS[] = {
    {'H', 0xE0}, {'S', 0xD0}, {'A', 0xB0}, {'C', 0xA0}, {'E', 0x90}, {'F', 0x80},
    {'P', 0x70}, {'W', 0x60}, {'N', 0x50}, {'L', 0x40}, {'D', 0x30}, {'T', 0x10},
};

bool alias_mode(const Program &prog) {
    return (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
}

// The table entry of a field code, or null.
const SearchField *field_of_code(uint16_t code) {
    for (const SearchField &f : SEARCH_FIELDS)
        if (f.code == code) return &f;
    return nullptr;
}

// True for the fields searched by a text.
bool text_field(uint16_t code) {
    const SearchField *f = field_of_code(code);
    return f && f->prompt;
}

// The edit_line size of a text field; alias mode exchanges the name's and the alias's.
int text_size(const Program &prog, const SearchField &f) {
    if (!alias_mode(prog)) return f.size;
    if (f.code == FIND_ALIAS) return 36;
    if (f.code == FIND_NAME) return 32;
    return f.size;
}

// The bytes of the record's field compared for a text field (the name and the alias exchange
// their places in alias mode): the whole field, its text ending at the first NUL.
std::string_view record_text(const Program &prog, const UserRecord &r, uint16_t code) {
    bool alias = alias_mode(prog);
    switch (code) {
    case FIND_ALIAS:
        return alias ? std::string_view(r.name, sizeof r.name)
                     : std::string_view(r.alias, sizeof r.alias);
    case FIND_NAME:
        return alias ? std::string_view(r.alias, sizeof r.alias)
                     : std::string_view(r.name, sizeof r.name);
    case FIND_CITY:
        return std::string_view(r.city, sizeof r.city);
    case FIND_COMMENT:
        return std::string_view(r.comment, sizeof r.comment);
    case FIND_PASSWORD:
        return std::string_view(r.password, sizeof r.password);
    case FIND_PHONE:
        return std::string_view(r.phone, sizeof r.phone);
    case FIND_ADDRESS:
        return std::string_view(r.address, sizeof r.address);
    case FIND_ANSWER:
        return std::string_view(r.answer, sizeof r.answer);
    default:
        return {};
    }
}

// The value question of a text field: edits search_text in place; Esc keeps it.
void ask_search_text(Program &prog, const SearchField &f) {
    EditorState &ed = prog.editor;
    con_printf(prog, "%s", f.prompt);
    int size = text_size(prog, f);
    // The field's own size, with the text of a search on a longer field cut to fit it.
    char text[sizeof ed.search_text] = {};
    std::strncpy(text, ed.search_text, static_cast<size_t>(size - 1));
    if (edit_line(prog, cursor_column(prog), cursor_row(prog), text, size, f.capitalise) == 1)
        std::memcpy(ed.search_text, text, sizeof text);
}

// The priV question: one letter; false after Esc.
bool ask_search_privilege(Program &prog) {
    con_printf(prog, "Access Privilege (first letter of): ");
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog); // an extended key names no privilege: its code is 0
    if (key == KEY_ESC) return false;
    uint8_t code = 0;
    for (const PrivLetter &p : PRIV_LETTERS)
        if (p.letter == key) code = p.code;
    prog.editor.search_text[0] = static_cast<char>(code);
    prog.editor.search_text[1] = '\0';
    return true;
}

// True when a search text can start a search: not empty, no blank, control or upper-half
// character first.
bool usable_text(const char *text) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    return c > ' ' && c < 0x80;
}

// Sets or clears a bit of run_flags.
void set_run_flag(Program &prog, uint16_t bit, bool on) {
    uint16_t &flags = prog.frame.run_flags;
    flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

// The questions after the value: exact keys, auto-tag and scan-all. False when cancelled.
bool ask_search_options(Program &prog, uint16_t code) {
    if (code == FIND_KEYS) {
        clear_status_line(prog);
        con_printf(prog, "Find [E]xact Match or [A]ny Occurance of Keys? [e/A] ");
        int key = wait_for_choice(prog, "EA\r");
        if (key == KEY_ESC) return false;
        set_run_flag(prog, RUN_FIND_EXACT, key == 'E');
    }
    if (code == FIND_TAGGED) return true;
    clear_status_line(prog);
    con_printf(prog, "Automatically Tag Matching Records? [y,N]: ");
    int key = ask_yes_no(prog);
    if (key == KEY_ESC) return false;
    set_run_flag(prog, RUN_TAGGED_ONLY, key == 'Y');
    clear_status_line(prog);
    // Without auto-tag the search stops at the match to show it, whatever an earlier dialog
    // answered at the stop question.
    if (!(prog.frame.run_flags & RUN_TAGGED_ONLY)) {
        set_run_flag(prog, RUN_FIND_SCAN_ALL, false);
        return true;
    }
    con_printf(prog, "Stop Search at Each Matching Record? [y,N] ");
    key = ask_yes_no(prog);
    if (key == KEY_ESC) return false;
    set_run_flag(prog, RUN_FIND_SCAN_ALL, key != 'Y');
    clear_status_line(prog);
    return true;
}

// The whole dialog; the field code of the search to run, or 0 when it was cancelled.
uint16_t search_dialog(Program &prog) {
    EditorState &ed = prog.editor;
    clear_status_line(prog);
    con_printf(prog, "Find [Alias/City/Key/Name/cOmnt/Pwd/#phone/addresS/Tagged/priV/ansWer]: ");
    int key = wait_for_choice(prog, "ACKNOP#STVW\r");
    if (key == KEY_ESC || key == KEY_ENTER) return 0;
    const SearchField *f = nullptr;
    for (const SearchField &entry : SEARCH_FIELDS)
        if (entry.letter == key) f = &entry;
    if (!f) return 0;
    clear_status_line(prog);
    if (f->prompt) {
        ask_search_text(prog, *f);
        if (!usable_text(ed.search_text)) return 0;
    } else if (f->code == FIND_KEYS) {
        con_printf(prog, "Keys To Search For: ");
        // The key-set dialog marks the record on screen changed, as it does when editing its
        // keys; here it edits no record, and a set mark would have the search write this
        // record over record 1.
        bool dirty = prog.store.record_dirty;
        uint32_t keys = toggle_key_set(prog, 0);
        prog.store.record_dirty = dirty;
        if (!ed.key_set_cancelled) ed.search_keys = keys;
    } else if (f->code == FIND_PRIV) {
        if (!ask_search_privilege(prog)) return 0;
    }
    if (!ask_search_options(prog, f->code)) return 0;
    return f->code;
}

// The tag_table byte of record n, or null when the table does not reach it.
uint8_t *tag_byte(Program &prog, uint32_t n) {
    std::vector<uint8_t> &table = prog.editor.tag_table;
    return n >= 1 && n <= table.size() ? &table[n - 1] : nullptr;
}

bool tagged(Program &prog, uint32_t n) {
    const uint8_t *byte = tag_byte(prog, n);
    return byte && (*byte & TAG_BIT);
}

// Whether the text of a record's text field (the compared bytes, ending at the first NUL), with
// a-z taken as A-Z, holds needle (upper case already, size bytes, no NUL among them). A match
// never takes in a NUL, so it lies within the text.
#if defined(__SSE2__)
// A find looks at every record: the field is looked at sixteen bytes at a time, FIELD_READ
// bytes from its start (all within the record), and only where its first character fits is
// the needle compared.
constexpr size_t FIELD_READ = 48;
static_assert(offsetof(UserRecord, comment) + FIELD_READ <= sizeof(UserRecord) &&
                  offsetof(UserRecord, answer) + FIELD_READ <= sizeof(UserRecord),
              "every text field has 48 bytes of the record from its start");
static_assert(COMPARED_CHARS < FIELD_READ);

bool field_contains_upper(std::string_view bytes, const char *needle, size_t size) {
    if (size == 0) return true;
    if (bytes.empty()) return false; // no text field: nothing to look at
    __m128i v[3];
    uint64_t nuls = uint64_t{1} << bytes.size(), firsts = 0;
    for (int i = 0; i < 3; i++) {
        v[i] = upper_lanes(load_lanes(bytes.data() + 16 * i));
        nuls |= uint64_t{lanes_equal(v[i], 0)} << (16 * i);
        firsts |= uint64_t{lanes_equal(v[i], needle[0])} << (16 * i);
    }
    size_t text = static_cast<size_t>(std::countr_zero(nuls)); // its length, within the bytes
    if (size > text) return false;
    firsts &= (uint64_t{2} << (text - size)) - 1; // where a match can begin
    if (firsts == 0) return false;
    char upper[FIELD_READ];
    for (int i = 0; i < 3; i++)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(upper + 16 * i), v[i]);
    for (; firsts != 0; firsts &= firsts - 1)
        if (std::memcmp(upper + std::countr_zero(firsts), needle, size) == 0) return true;
    return false;
}
#else
bool field_contains_upper(std::string_view bytes, const char *needle, size_t size) {
    for (size_t i = 0; i + size <= bytes.size() && (i == 0 || bytes[i - 1] != 0); i++) {
        size_t k = 0;
        while (k < size && upper_char(static_cast<unsigned char>(bytes[i + k])) ==
                               static_cast<unsigned char>(needle[k]))
            k++;
        if (k == size) return true;
    }
    return false;
}
#endif

// Whether record r matches the search; search_text is upper-cased already and needle_size
// long.
bool record_matches(Program &prog, const UserRecord &r, size_t needle_size) {
    EditorState &ed = prog.editor;
    switch (ed.search_field) {
    case FIND_PRIV:
        return r.privilege == static_cast<uint8_t>(ed.search_text[0]);
    case FIND_KEYS:
        if (prog.frame.run_flags & RUN_FIND_EXACT) return r.keys == ed.search_keys;
        return (r.keys & ed.search_keys) != 0;
    default:
        break;
    }
    std::string_view field = record_text(prog, r, ed.search_field);
    return field_contains_upper(field.substr(0, COMPARED_CHARS), ed.search_text, needle_size);
}

// The first record from n on whose tag bit is set, or 0 when there is none up to count.
uint32_t next_tagged(Program &prog, uint32_t n, uint32_t count) {
    for (; n <= count; n++)
        if (tagged(prog, n)) return n;
    return 0;
}

} // namespace

int search_records(Program &prog, bool scan_all) {
    StoreState &store = prog.store;
    EditorState &ed = prog.editor;
    if (store.record_dirty) write_back(prog);
    if (ed.search_field == 0) return 0;
    bool auto_tag = (prog.frame.run_flags & RUN_TAGGED_ONLY) != 0;
    uint32_t count = store.record_count;
    uint32_t start = store.current_record;
    uint32_t at = start;
    bool found = false;
    unsigned matches = 0;
    RecordReadAhead ahead;
    if (ed.search_field != FIND_PRIV) upper_case(ed.search_text);
    size_t needle_size = strnlen(ed.search_text, sizeof ed.search_text);
    while (at < count && (!found || scan_all)) {
        at++;
        if (ed.search_field == FIND_TAGGED) {
            at = next_tagged(prog, at, count);
            if (at == 0) break;
            found = true;
        }
        // Each record is looked at where the block holds it; the fix-ups of a read touch
        // none of the compared fields, and the record the search stops at is read for the
        // screen anyway.
        const UserRecord *r = peek_record_ahead(prog, ahead, store.db_handle, uint16_t(at));
        if (!r) break;
        if (!record_matches(prog, *r, needle_size)) continue;
        found = true;
        matches++;
        if (auto_tag)
            if (uint8_t *byte = tag_byte(prog, at)) *byte |= TAG_BIT;
        store.current_record = static_cast<uint16_t>(at);
    }
    // record_buffer holds the last record examined, which need not be the one shown next: its
    // fix-ups are applied again when the record is read for the screen.
    store.record_dirty = false;
    if (matches > 0 && scan_all) {
        con_printf(prog, " Found %u Match%s. ", matches, matches == 1 ? "" : "es");
        pause_ms(prog, 1000);
    }
    if (!found) {
        store.current_record = static_cast<uint16_t>(start);
        clear_status_line(prog);
        con_printf(prog, "Search Field NOT Found! ");
        if (text_field(ed.search_field)) con_printf(prog, "[%s] ", ed.search_text);
        pause_ms(prog, 2000);
        return 0;
    }
    if (scan_all) {
        uint32_t first = next_tagged(prog, 1, count);
        store.current_record = static_cast<uint16_t>(first ? first : 1);
    } else if (ed.search_field == FIND_TAGGED) {
        store.current_record = static_cast<uint16_t>(at);
    }
    return 1;
}

void find_dialog(Program &prog) {
    EditorState &ed = prog.editor;
    ed.search_field = search_dialog(prog);
    if (ed.search_field != 0) {
        prog.store.current_record = 1;
        con_printf(prog, "  Searching... ");
        bool scan_all = (prog.frame.run_flags & RUN_FIND_SCAN_ALL) != 0;
        if (search_records(prog, scan_all) == 0) ed.search_field = 0;
    }
    ed.editor_action = ACTION_REREAD;
}

void continue_search(Program &prog) {
    EditorState &ed = prog.editor;
    if (ed.search_field == 0) return;
    clear_status_line(prog);
    con_printf(prog, "Continuing From Previous Search... ");
    search_records(prog, false);
    ed.editor_action = ACTION_REREAD;
}
