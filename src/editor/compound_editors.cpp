#include "editor/compound_editors.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "program.h"

#include <cstdio>
#include <cstring>

constexpr int64_t SECONDS_PER_DAY = 86400;

// Erases the rest of the status line, on an ANSI console with its own sequence too.
void erase_line_end(Program &prog) {
    if (dos_ansi_output(prog)) con_printf(prog, "\x1b[K");
    clear_to_line_end(prog);
}

// A 16-bit entry with the 16-bit meanings of 65535 (Esc) and 65534 (empty).
int read_word(Program &prog) {
    int n = read_number(prog);
    if (n == -1 || n == -2) return n;
    uint16_t word = static_cast<uint16_t>(n);
    return word == 0xFFFF ? -1 : word == 0xFFFE ? -2 : word;
}

// Waits for one key of choices or Esc.
int wait_for_choice(Program &prog, const char *choices) {
    for (;;) {
        int key = get_plain_key(prog);
        if (key == KEY_ESC || (key != 0 && std::strchr(choices, key))) return key;
    }
}

// The time value a record field can hold, or -1 when value lies outside the 32-bit range.
static int64_t fit_time_field(int64_t value) {
    return (value < INT32_MIN || value > INT32_MAX) ? -1 : value;
}

// The privilege dialog: one letter of the privilege table, Enter or Esc.
int edit_privilege(Program &prog, uint8_t &privilege) {
    con_printf(prog,
               "Access: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/Disgr/Twit/H][%1.1s]",
               privilege_name(privilege));
    char choices[sizeof PRIVILEGE_KEYS + 1] = {};
    std::snprintf(choices, sizeof choices, "%s\r", PRIVILEGE_KEYS);
    int key = wait_for_choice(prog, choices);
    if (key == KEY_ESC) return -1;
    if (key == KEY_ENTER) return 0;
    int code = privilege_code_of_key(key);
    if (code < 0 || code == privilege) return 0;
    privilege = static_cast<uint8_t>(code);
    return 1;
}

// The key-set bit of a letter A-Z or digit 0-5, or 0 for any other key.
static uint32_t key_set_bit(int key) {
    int bit = key_bit_of_letter(key);
    return bit < 0 ? 0 : uint32_t{1} << bit;
}

// The key-set dialog: the letters and digits typed invert their bits, '*' inverts all.
uint32_t toggle_key_set(Program &prog, uint32_t mask) {
    uint32_t chosen = 0;
    bool star = false;
    int typed[33]; // accepted keys in order: 32 positions and the star at most
    int count = 0;
    prog.editor.key_set_cancelled = false;
    for (;;) {
        int key = get_plain_key(prog);
        if (key == KEY_ESC) {
            prog.editor.key_set_cancelled = true;
            return 0;
        }
        if (key == KEY_ENTER) break;
        uint32_t bit = key_set_bit(key);
        if (bit != 0 && !(chosen & bit)) {
            chosen |= bit;
            typed[count++] = key;
            con_printf(prog, "%c", key);
        } else if (key == '*' && !star) {
            star = true;
            typed[count++] = key;
            con_printf(prog, "*");
        } else if (key == KEY_BACKSPACE && count > 0) {
            int last = typed[--count];
            if (last == '*')
                star = false;
            else
                chosen &= ~key_set_bit(last);
            con_printf(prog, "\b \b");
        }
    }
    if (star) chosen = 0xFFFFFFFFu;
    prog.store.record_dirty = true;
    return mask ^ chosen;
}

// The public-list dialog: the items typed become public, a blank hides all.
void edit_publics(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    const uint16_t hide_all = FLAG_HIDE_NAME | FLAG_HIDE_CITY | FLAG_HIDE_TIME;
    uint16_t value = rec.flags | hide_all;
    int typed[4];
    int count = 0;
    int key = 0;
    while (count < 4) {
        key = get_plain_key(prog);
        if (key == KEY_ENTER || key == KEY_ESC || key == ' ') break;
        if (key == 'N' || key == 'C' || key == 'T') {
            typed[count++] = key;
            con_printf(prog, "%c", key);
        } else if (key == KEY_BACKSPACE && count > 0) {
            --count;
            con_printf(prog, "\b \b");
        }
    }
    if (key == ' ') {
        rec.flags = value;
        prog.store.record_dirty = true;
        return;
    }
    if (key == KEY_ESC || count == 0) return;
    for (int i = 0; i < count; ++i) {
        if (typed[i] == 'N')
            value &= ~FLAG_HIDE_NAME;
        else if (typed[i] == 'C')
            value &= ~FLAG_HIDE_CITY;
        else
            value &= ~FLAG_HIDE_TIME;
    }
    rec.flags = value;
    prog.store.record_dirty = true;
}

// The expiry-action dialog: Demote, Axe, Both or a blank for none.
void edit_expire_action(Program &prog) {
    uint8_t &flags = prog.store.record_buffer.expire_flags;
    int key = wait_for_choice(prog, "DAB \r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    flags &= static_cast<uint8_t>(~(EXPIRE_DEMOTE | EXPIRE_AXE));
    if (key == 'D')
        flags |= EXPIRE_DEMOTE;
    else if (key == 'A')
        flags |= EXPIRE_AXE;
    else if (key == 'B')
        flags |= EXPIRE_DEMOTE | EXPIRE_AXE;
    prog.store.record_dirty = true;
}

// Midnight at the start of today, local time.
static int64_t local_midnight_today() {
    struct tm local = clock_local_time(clock_now());
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return clock_make_time(&local);
}

// Asks how the expiry date is found and returns it, or -1 when the dialog is abandoned.
static int64_t ask_expiry_date(Program &prog) {
    clear_status_line(prog);
    con_printf(prog, "Expire By [Date/Num days/Extend]: ");
    int how = wait_for_choice(prog, "DNE");
    if (how == KEY_ESC) return -1;
    if (how == 'D') return fit_time_field(read_date(prog));
    con_printf(prog, how == 'N' ? "Days from now: " : "Extend date by how many days: ");
    int days = read_word(prog);
    if (days < 0) return -1;
    int64_t base = local_midnight_today();
    if (how == 'E') {
        int64_t now = clock_now();
        int64_t current = prog.store.record_buffer.expire_date;
        base = current < now ? now : current;
    }
    return fit_time_field(base + int64_t{days} * SECONDS_PER_DAY);
}

// Asks the minutes before expiry: false on Esc; an empty answer keeps expire_minutes.
static bool ask_expiry_minutes(Program &prog) {
    clear_status_line(prog);
    con_printf(prog, "Number of minutes before user is Expired?: ");
    int32_t n = read_long(prog);
    if (n == -1) return false;
    if (n != -2) prog.store.record_buffer.expire_minutes = static_cast<uint32_t>(n);
    return true;
}

// The expiration dialog: by date, by time, both, or a blank for none.
void edit_expiry(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog, "Expire By: [Date/Time/Both/SPACE=None] ");
    int by = wait_for_choice(prog, "DTB ");
    if (by == KEY_ESC) return;
    if (by == ' ') {
        rec.expire_flags = 0;
        rec.expire_date = 0;
        prog.store.record_dirty = true;
        return;
    }
    if (by == 'T') {
        if (!ask_expiry_minutes(prog)) return;
        rec.expire_flags =
            static_cast<uint8_t>((rec.expire_flags | EXPIRE_BY_TIME) & ~EXPIRE_BY_DATE);
        rec.expire_date = 0;
        prog.store.record_dirty = true;
        return;
    }
    int64_t date = ask_expiry_date(prog);
    if (date == -1) return;
    rec.expire_date = static_cast<int32_t>(date);
    rec.expire_flags |= EXPIRE_BY_DATE;
    if (by == 'D')
        rec.expire_flags &= static_cast<uint8_t>(~EXPIRE_BY_TIME);
    else if (ask_expiry_minutes(prog))
        rec.expire_flags |= EXPIRE_BY_TIME;
    prog.store.record_dirty = true;
}

// The Set/Current dialog of a call time.
void edit_call_time(Program &prog, int32_t &field, const char *question) {
    con_printf(prog, "%s", question);
    int key = wait_for_choice(prog, "SC\r");
    if (key == 'C') {
        int64_t now = fit_time_field(clock_now());
        if (now == -1) return;
        field = static_cast<int32_t>(now);
        prog.store.record_dirty = true;
    } else if (key == 'S') {
        int64_t value = read_date_and_time(prog);
        if (value == -1) return;
        field = static_cast<int32_t>(value);
        prog.store.record_dirty = true;
    }
}

// A date, then a time of day on the same status line.
int64_t read_date_and_time(Program &prog) {
    int64_t date = read_date(prog);
    if (date == -1) return -1;
    goto_cell(prog, 13, STATUS_ROW);
    erase_line_end(prog);
    int64_t value = fit_time_field(read_time_of_day(prog, date));
    if (value == -1) return -1;
    prog.store.record_dirty = true;
    return value;
}
