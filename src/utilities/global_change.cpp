// Global change: the menu and questions, then one pass over the chosen records with the
// database held exclusively. Records are read in large blocks; only a record whose bytes
// change (by the new value or a read fix-up) is written, and the file is flushed once.
#include "utilities/global_change.h"

#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "editor/help_screens.h"
#include "platform/dos_file.h"
#include "program.h"
#include "userdb/record_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bits of global_field: the field being changed.
constexpr uint16_t GLOBAL_CREDIT = 0x0001;
constexpr uint16_t GLOBAL_DEBIT = 0x0002;
constexpr uint16_t GLOBAL_SECTIONS = 0x0004;
constexpr uint16_t GLOBAL_KEYS = 0x0008;
constexpr uint16_t GLOBAL_LANGUAGE = 0x0010;
constexpr uint16_t GLOBAL_OEC_FILE = 0x0020;
constexpr uint16_t GLOBAL_PRIVILEGE = 0x0040;
constexpr uint16_t GLOBAL_SPANN = 0x0080;
constexpr uint16_t GLOBAL_DOWNLOAD_TOTAL = 0x0100;
constexpr uint16_t GLOBAL_UPLOAD_TOTAL = 0x0200;
constexpr uint16_t GLOBAL_DOWNLOAD_TODAY = 0x0400;
constexpr uint16_t GLOBAL_TIME_TODAY = 0x0800;

constexpr int MAX_MINUTES_TODAY = 1440;
constexpr int BLOCK_RECORDS = 256; // records per read: 256 KiB
constexpr uint8_t TAG_BIT = 0x01;

// One global change as the questions leave it; lives for one run of the utility.
struct GlobalChange {
    uint16_t global_field = 0; // GLOBAL_* bit of the field
    uint32_t value = 0;        // the new value of a number field, the mask of a key set
    int set_action = 'E';      // key and section sets: E exact, S set, T toggle, U unselect
    char oec_file[8] = {};     // the new special file name, NUL-filled
    int spann_counter = 0;     // 0-4: which announcement counter
    uint8_t privilege = 0;     // only records of this privilege; 0 = any
    bool tagged_only = false;  // only tagged records
    uint16_t first = 0;        // the range of record numbers
    uint16_t last = 0;
};

// Shows a question on the cleared status line.
void ask(Program &prog, const char *question) {
    clear_status_line(prog);
    con_printf(prog, "%s", question);
}

// Asks for a key or section set action and its letters; false when Esc ended the utility.
bool ask_key_set(Program &prog, GlobalChange &g, const char *action_question, const char *what) {
    ask(prog, action_question);
    int action = wait_for_choice(prog, "ESTU");
    if (action == KEY_ESC) return false;
    const char *word = action == 'E'   ? "ExactSet"
                       : action == 'S' ? "Set"
                       : action == 'T' ? "Toggle"
                                       : "Unselect";
    clear_status_line(prog);
    con_printf(prog, "Enter %s to %s (* = ALL): ", what, word);
    // The entry marks record_buffer changed; it is not: the mask is for other records.
    bool dirty = prog.store.record_dirty;
    uint32_t mask = toggle_key_set(prog, 0);
    prog.store.record_dirty = dirty;
    if (prog.editor.key_set_cancelled) return false;
    g.set_action = action;
    g.value = mask;
    return true;
}

// The language by its key: 0 and F French, 1 and E English, 2-8 the user languages.
bool ask_language(Program &prog, GlobalChange &g) {
    ask(prog, "Language: [0French/1English/2User/3User/4User/5User/6User/7User/8User] ");
    int key = wait_for_choice(prog, "012345678EF");
    if (key == KEY_ESC) return false;
    g.value = key == 'F' ? 0 : key == 'E' ? 1 : static_cast<uint32_t>(key - '0');
    return true;
}

// The special OEC file name: up to 8 characters, empty clears the field.
bool ask_oec_file(Program &prog, GlobalChange &g) {
    ask(prog, "Special OEC Filename: ");
    char name[9] = {};
    if (edit_line(prog, cursor_column(prog), cursor_row(prog), name, sizeof name, 0) == -1)
        return false;
    std::memcpy(g.oec_file, name, sizeof g.oec_file);
    return true;
}

// The new privilege by its letter.
bool ask_privilege(Program &prog, GlobalChange &g) {
    ask(prog, "G-Priv: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/Twit/H]");
    int key = wait_for_choice(prog, PRIVILEGE_KEYS);
    if (key == KEY_ESC) return false;
    g.value = static_cast<uint32_t>(privilege_code_of_key(key));
    return true;
}

// Reads a 16-bit amount after question; false for Esc or an empty entry.
bool ask_amount(Program &prog, GlobalChange &g, const char *question) {
    ask(prog, question);
    int n = read_number(prog);
    if (n < 0) return false;
    g.value = static_cast<uint32_t>(n);
    return true;
}

// The transfer and time totals: which one, then its value.
bool ask_ratios(Program &prog, GlobalChange &g) {
    ask(prog, "Global [Downloads/Uploads/Todays_downloads/Online]: ");
    int key = wait_for_choice(prog, "DUTO");
    if (key == KEY_ESC) return false;
    clear_status_line(prog);
    if (key == 'D' || key == 'U') {
        g.global_field = key == 'D' ? GLOBAL_DOWNLOAD_TOTAL : GLOBAL_UPLOAD_TOTAL;
        con_printf(prog, key == 'D' ? "Global -> Download Total (Kb): "
                                    : "Global -> Upload Total (Kb): ");
        int32_t n = read_long(prog);
        if (n == -1 || n == -2) return false;
        g.value = static_cast<uint32_t>(n);
        return true;
    }
    if (key == 'T') {
        g.global_field = GLOBAL_DOWNLOAD_TODAY;
        return ask_amount(prog, g, "Global -> Daily (Todays) Download (Kb): ");
    }
    g.global_field = GLOBAL_TIME_TODAY;
    do {
        if (!ask_amount(prog, g, "Global -> Online Time Used Today (minutes): ")) return false;
    } while (g.value > MAX_MINUTES_TODAY);
    return true;
}

// One of the five announcement counters and its value, 0-255.
bool ask_spann(Program &prog, GlobalChange &g) {
    ask(prog, "Which SPANN Counter? [1,2,3,4,5] ");
    int key = wait_for_choice(prog, "12345");
    if (key == KEY_ESC) return false;
    g.spann_counter = key - '1';
    clear_status_line(prog);
    con_printf(prog, "Special Announcement Counter ");
    con_printf(prog, "%c: [0-255] ", key);
    int n = read_number(prog);
    if (n < 0 || n > 255) return false;
    g.value = static_cast<uint32_t>(n);
    return true;
}

// Asks for the new value of the field chosen by key; false when the utility ends.
bool ask_new_value(Program &prog, GlobalChange &g, int key) {
    switch (key) {
    case 'C':
    case 'D': {
        g.global_field = key == 'C' ? GLOBAL_CREDIT : GLOBAL_DEBIT;
        ask(prog, key == 'C' ? "Credit Amount (cents): " : "Debit Amount (cents): ");
        int n = read_number(prog);
        g.value = n < 0 ? 0 : static_cast<uint32_t>(n); // Esc and Enter give 0
        return true;
    }
    case 'E':
        g.global_field = GLOBAL_SECTIONS;
        return ask_key_set(prog, g, "Section Action: [Exact/Set/Toggle/Unselect] ", "Sections");
    case 'K':
        g.global_field = GLOBAL_KEYS;
        return ask_key_set(prog, g, "Key Action: [Exact/Set/Toggle/Unselect] ", "Keys");
    case 'L':
        g.global_field = GLOBAL_LANGUAGE;
        return ask_language(prog, g);
    case 'O':
        g.global_field = GLOBAL_OEC_FILE;
        return ask_oec_file(prog, g);
    case 'P':
        g.global_field = GLOBAL_PRIVILEGE;
        return ask_privilege(prog, g);
    case 'R':
        return ask_ratios(prog, g);
    default:
        g.global_field = GLOBAL_SPANN;
        return ask_spann(prog, g);
    }
}

// "Change ONLY Tagged Records?": sets tagged_only in run_flags; false for Esc.
bool ask_tagged_only(Program &prog, GlobalChange &g) {
    ask(prog, "Change ONLY Tagged Records? [y,N] ");
    int key = ask_yes_no(prog);
    if (key == KEY_ESC) return false;
    g.tagged_only = key == 'Y';
    if (g.tagged_only)
        prog.frame.run_flags |= RUN_TAGGED_ONLY;
    else
        prog.frame.run_flags &= static_cast<uint16_t>(~RUN_TAGGED_ONLY);
    return true;
}

// The privilege limit; false for Esc. A key that names no privilege leaves none.
bool ask_privilege_limit(Program &prog, GlobalChange &g) {
    ask(prog, "Change ONLY for a Specific Privilege Level? [y,N] ");
    int answer = ask_yes_no(prog);
    if (answer == KEY_ESC) return false;
    g.privilege = 0;
    if (answer != 'Y') return true;
    ask(prog, "Global Change for Which Privilege Level: [?=list/SPACE=None] ");
    int key = get_key(prog);
    if (key == '?') {
        ask(prog, "Select: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/Twit/Hid] ");
        key = get_key(prog);
    }
    if (key == 0) { // an extended key names no privilege
        get_key_raw(prog);
        return true;
    }
    if (key == KEY_ESC) return false;
    if (key >= ' ' && key < 0x7F) con_printf(prog, "%c", key);
    int code = privilege_code_of_key(key);
    if (code > 0) g.privilege = static_cast<uint8_t>(code);
    return true;
}

// The range of record numbers; false when the utility ends.
bool ask_range(Program &prog, GlobalChange &g) {
    uint16_t count = prog.store.record_count;
    if (g.tagged_only) {
        g.first = 1;
        g.last = count;
        return true;
    }
    clear_status_line(prog);
    con_printf(prog, "Starting Record [%u]: ", 2u);
    int n = read_number(prog);
    if (n == -1) return false;
    if (n == -2)
        g.first = 2;
    else if (n >= 1 && n < count)
        g.first = static_cast<uint16_t>(n);
    else
        return false;
    con_printf(prog, "  Ending Record [%u]: ", static_cast<unsigned>(count));
    n = read_number(prog);
    if (n == -1) return false;
    if (n == -2)
        g.last = count;
    else if (n > g.first && n <= count)
        g.last = static_cast<uint16_t>(n);
    else
        return false;
    return true;
}

// The new value of a key or section set by the set action.
uint32_t apply_set_action(const GlobalChange &g, uint32_t old) {
    switch (g.set_action) {
    case 'S':
        return old | g.value;
    case 'T':
        return old ^ g.value;
    case 'U':
        return old & ~g.value;
    default:
        return g.value;
    }
}

// Stores value in field when it differs; true when it did.
template <typename T>
bool store_if_changed(T &field, uint32_t value) {
    T v = static_cast<T>(value);
    if (field == v) return false;
    field = v;
    return true;
}

// Gives r the new value of the chosen field; true when the record changed.
bool change_field(const GlobalChange &g, UserRecord &r) {
    switch (g.global_field) {
    case GLOBAL_CREDIT:
        return store_if_changed(r.credit, g.value);
    case GLOBAL_DEBIT:
        return store_if_changed(r.debit, g.value);
    case GLOBAL_SECTIONS:
        return store_if_changed(r.sections, apply_set_action(g, r.sections));
    case GLOBAL_KEYS:
        return store_if_changed(r.keys, apply_set_action(g, r.keys));
    case GLOBAL_LANGUAGE:
        return store_if_changed(r.language, g.value);
    case GLOBAL_OEC_FILE:
        if (std::memcmp(r.oec_file, g.oec_file, sizeof r.oec_file) == 0) return false;
        std::memcpy(r.oec_file, g.oec_file, sizeof r.oec_file);
        return true;
    case GLOBAL_PRIVILEGE:
        return store_if_changed(r.privilege, g.value);
    case GLOBAL_SPANN:
        return store_if_changed(r.spann[g.spann_counter], g.value);
    case GLOBAL_DOWNLOAD_TOTAL:
        return store_if_changed(r.download_total, g.value);
    case GLOBAL_UPLOAD_TOTAL:
        return store_if_changed(r.upload_total, g.value);
    case GLOBAL_DOWNLOAD_TODAY:
        return store_if_changed(r.download_today, g.value);
    case GLOBAL_TIME_TODAY:
        return store_if_changed(r.time_today, g.value);
    default:
        return false;
    }
}

// True when record n carries the tag bit.
bool tagged(const Program &prog, uint32_t n) {
    const std::vector<uint8_t> &table = prog.editor.tag_table;
    return n >= 1 && n <= table.size() && (table[n - 1] & TAG_BIT);
}

// Takes record n of the pass (rec, as read) into record_buffer as read_record would, gives it
// the new value when its privilege is the chosen one and applies write_record's fix-ups.
// True when it is to be written: rec then holds it.
bool visit_record(Program &prog, const GlobalChange &g, uint16_t n, UserRecord &rec) {
    StoreState &store = prog.store;
    take_record(prog, store.db_handle, n, rec);
    if (g.privilege == 0 || store.record_buffer.privilege == g.privilege)
        if (change_field(g, store.record_buffer)) store.record_dirty = true;
    if (normalize_record(store.record_buffer, false)) store.record_dirty = true;
    if (!store.record_dirty) return false;
    rec = store.record_buffer;
    store.record_dirty = false;
    return true;
}

// Visits the got records of a block read from record first on; writes each run of records
// to be written with one positioned write. Returns how many were written.
int change_block(Program &prog, const GlobalChange &g, uint32_t first, UserRecord *block, int got) {
    int changed = 0;
    int run = -1; // index of the first record of the run to be written, -1 none
    for (int i = 0; i <= got; i++) {
        uint16_t n = static_cast<uint16_t>(first + i);
        bool write =
            i < got && (!g.tagged_only || tagged(prog, n)) && visit_record(prog, g, n, block[i]);
        if (write) {
            changed++;
            if (run < 0) run = i;
        } else if (run >= 0) {
            write_record_block(prog, prog.store.db_handle, static_cast<uint16_t>(first + run),
                               block + run, i - run);
            run = -1;
        }
    }
    return changed;
}

// Changes the chosen records a block at a time; returns how many were written.
int change_records(Program &prog, const GlobalChange &g) {
    StoreState &store = prog.store;
    std::vector<UserRecord> block(BLOCK_RECORDS);
    int changed = 0;
    uint32_t last = std::min(g.last, store.record_count); // the file may have shrunk meanwhile
    uint32_t r = g.first;
    while (r <= last) {
        if (g.tagged_only) {
            while (r <= last && !tagged(prog, r))
                r++;
            if (r > last) break;
        }
        int want = static_cast<int>(std::min<uint32_t>(BLOCK_RECORDS, last - r + 1));
        uint16_t n = static_cast<uint16_t>(r);
        int got = read_record_block(prog, store.db_handle, n, block.data(), want);
        if (got > 0) {
            changed += change_block(prog, g, r, block.data(), got);
            r += static_cast<uint32_t>(got);
            continue;
        }
        // The block did not come: the record on its own reports why (or is read after all).
        read_record(prog, store.db_handle, n);
        block[0] = store.read_image; // as read: the visit applies the fix-ups

        changed += change_block(prog, g, r, block.data(), 1);
        r++;
    }
    // A flush that fails has not put the changes on the disk: never reported as done.
    if (changed > 0 && store.db_handle >= 0 && dos_flush(store.db_handle) != 0) {
        dos_close(store.db_handle);
        store.db_handle = -1;
        fatal_exit(prog, EXIT_WRITE_RECORD);
    }
    return changed;
}

// Reopens the user database shared, as the editor has it, and reads current_record.
void reopen_shared(Program &prog, const std::string &path) {
    open_with_retry(prog, path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 3, 5, true);
    read_record(prog, prog.store.db_handle, prog.store.current_record);
}

// Runs the pass with the database held exclusively; reports the count of changed records.
void run_global_change(Program &prog, const GlobalChange &g) {
    StoreState &store = prog.store;
    const ConfigRecord &c = prog.config;
    std::string path = std::string(field_text(c.user_path, sizeof c.user_path)) +
                       std::string(field_text(c.user_file, sizeof c.user_file));
    if (store.db_handle >= 0) dos_close(store.db_handle);
    store.db_handle = -1;
    if (open_with_retry(prog, path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL,
                        DOS_PERM_READ | DOS_PERM_WRITE, 3, 0, true) < 0)
        return reopen_shared(prog, path);
    // A caller may have come online during the questions; with the file held this check
    // is the last word.
    if (prog.frame.live_database && any_user_online(prog) != 0) {
        dos_close(store.db_handle);
        store.db_handle = -1;
        return reopen_shared(prog, path);
    }
    clear_status_line(prog);
    con_printf(prog, "Processing Record %d through %d... ", g.first, g.last);
    int changed = change_records(prog, g);
    int closed = dos_close(store.db_handle);
    store.db_handle = -1;
    if (closed != 0) fatal_exit(prog, EXIT_WRITE_RECORD); // a lost write, reported at the close
    reopen_shared(prog, path);
    clear_status_line(prog);
    con_printf(prog, " %d Record%s Changed. ", changed, changed == 1 ? "" : "s");
    pause_ms(prog, 1000);
}

} // namespace

void global_change(Program &prog) {
    if (prog.frame.live_database && any_user_online(prog) != 0) return;
    clear_status_line(prog);
    show_global_menu(prog);
    int key = wait_for_choice(prog, "CDEKLOPRS");
    if (key == KEY_ESC) return;
    show_dimmed_screen(prog);
    GlobalChange g;
    if (!ask_new_value(prog, g, key)) return;
    if (!ask_tagged_only(prog, g)) return;
    if (!ask_privilege_limit(prog, g)) return;
    if (!ask_range(prog, g)) return;
    run_global_change(prog, g);
}
