// The editor step: key dispatch, tagging, goto record, the section prompt, the utilities menu
// with the user-status and swap dialogs, the exit questions and the write-back rule.
#include "editor/editor_step.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "editor/field_editors.h"
#include "editor/find_search.h"
#include "editor/help_screens.h"
#include "editor/viewer_shell.h"
#include "platform/clock.h"
#include "program.h"
#include "userdb/index_update.h"
#include "userdb/record_store.h"
#include "userdb/settings_file.h"
#include "utilities/global_change.h"
#include "utilities/report.h"
#include "utilities/restore_reuse.h"
#include "utilities/sort.h"
#include "utilities/user_files.h"
#include "utilities/verify.h"
#include "utilities/zap.h"

#include <cstdint>

namespace {

// Keys as get_key gives them.
constexpr int KEY_CTRL_H = 0x08; // also Backspace
constexpr int KEY_CTRL_I = 0x09; // also Tab
constexpr int KEY_CTRL_N = 0x0E;
constexpr int KEY_CTRL_P = 0x10;
constexpr int KEY_CTRL_R = 0x12;
constexpr int KEY_CTRL_S = 0x13;
constexpr int KEY_CTRL_U = 0x15;
constexpr int KEY_CTRL_V = 0x16;
constexpr int KEY_CTRL_X = 0x18;

constexpr int SECTION_COUNT = 5;

// Sets the action the frame loop takes after this step.
void set_action(Program &prog, int action) {
    prog.editor.editor_action = action;
}

// The tag_table byte of record n, or null when the table does not reach it (it is discarded
// by some utilities until the frame loop allocates it again).
uint8_t *tag_byte(Program &prog, uint32_t n) {
    std::vector<uint8_t> &table = prog.editor.tag_table;
    if (n < 1 || n > table.size()) return nullptr;
    return &table[n - 1];
}

// True when record n carries the tag bit.
bool tagged(Program &prog, uint32_t n) {
    const uint8_t *byte = tag_byte(prog, n);
    return byte && (*byte & TAG_BIT);
}

// Makes record n the current one, to be read and shown.
void show_record(Program &prog, uint32_t n) {
    prog.store.current_record = static_cast<uint16_t>(n);
    set_action(prog, ACTION_REREAD);
}

// Writes back and makes record n the current one.
void move_to_record(Program &prog, uint32_t n) {
    write_back(prog);
    show_record(prog, n);
}

// Cycles the record's status: Normal to Purge to ReUse, anything else back to Normal.
void cycle_status(Program &prog) {
    uint16_t &status = prog.store.record_buffer.status;
    if (status == STATUS_NORMAL)
        status = STATUS_PURGE;
    else if (status == STATUS_PURGE)
        status = STATUS_REUSE;
    else
        status = STATUS_NORMAL;
    prog.store.record_dirty = true;
    set_action(prog, ACTION_REDRAW);
}

// Acts on an extended key at once; returns the key it stands for when it continues as another
// key, 0 otherwise.
int extended_key(Program &prog, int scan) {
    StoreState &store = prog.store;
    EditorState &ed = prog.editor;
    switch (scan) {
    case SCAN_UP:
        ed.current_section = ed.current_section <= 1 ? SECTION_COUNT : ed.current_section - 1;
        set_action(prog, ACTION_REDRAW);
        return 0;
    case SCAN_DOWN:
        ed.current_section = ed.current_section >= SECTION_COUNT ? 1 : ed.current_section + 1;
        set_action(prog, ACTION_REDRAW);
        return 0;
    case SCAN_RIGHT:
        return '+';
    case SCAN_LEFT:
        return '-';
    case SCAN_HOME:
        move_to_record(prog, 1);
        return 0;
    case SCAN_END:
        if (store.record_count > 0) move_to_record(prog, store.record_count);
        return 0;
    case SCAN_F1:
    case SCAN_F2:
        show_help(prog, scan);
        set_action(prog, ACTION_REDRAW);
        return 0;
    case SCAN_F9:
        write_back(prog);
        set_action(prog, ACTION_REREAD);
        dos_shell(prog);
        return 0;
    case SCAN_INS:
        write_back(prog);
        add_user(prog);
        set_action(prog, ACTION_REREAD);
        return 0;
    case SCAN_DEL:
        cycle_status(prog);
        return 0;
    case SCAN_ALT_X:
    case SCAN_ALT_Q:
        set_action(prog, ACTION_REDRAW);
        return KEY_ESC;
    case SCAN_CTRL_RIGHT:
        return KEY_CTRL_N;
    case SCAN_CTRL_LEFT:
        return KEY_CTRL_P;
    default:
        return 0;
    }
}

// Ctrl+X and Ctrl+S; returns 0 when the key was one of them, else the key.
int option_key(Program &prog, int key) {
    if (key == KEY_CTRL_X) {
        prog.config.option_flags ^= OPT_CONVERT_GRAPHICS;
    } else if (key == KEY_CTRL_S) {
        clear_status_line(prog);
        save_config(prog, true);
    } else {
        return key;
    }
    set_action(prog, ACTION_REDRAW);
    return 0;
}

// Runs the index update and keeps the record on screen current: reopening the database counts
// it afresh, which would leave current_record at 1 under the buffer of another record. False
// when the record is gone from the reopened database (current_record then stays at 1).
bool rebuild_index(Program &prog) {
    uint16_t current = prog.store.current_record;
    update_index(prog);
    if (current > prog.store.record_count) return false;
    prog.store.current_record = current;
    return true;
}

// Ctrl+N (forward) and Ctrl+P: writes back, then moves to the nearest tagged record that way,
// or stays and redraws when there is none.
void next_tagged(Program &prog, bool forward) {
    write_back(prog);
    uint32_t current = prog.store.current_record;
    uint32_t count = prog.store.record_count;
    if (forward) {
        for (uint32_t n = current + 1; n <= count; n++)
            if (tagged(prog, n)) return show_record(prog, n);
    } else {
        for (uint32_t n = current - 1; n >= 1 && n < current; n--)
            if (tagged(prog, n)) return show_record(prog, n);
    }
    set_action(prog, ACTION_REDRAW);
}

// Ctrl+H: shows the passwords of everyone below AsstSysOp, or back to the configured level.
void toggle_password_display(Program &prog) {
    ConfigRecord &config = prog.config;
    if (config.password_hide_level <= config.hide_password_priv)
        config.password_hide_level = PRIV_ASST_SYSOP;
    else
        config.password_hide_level = config.hide_password_priv;
    set_action(prog, ACTION_REDRAW);
}

// Ctrl+U: clears every bit of the tag_table bytes of all records, Verify's marks included.
void untag_all(Program &prog) {
    for (uint32_t n = 1; n <= prog.store.record_count; n++)
        if (uint8_t *byte = tag_byte(prog, n)) *byte = 0;
    set_action(prog, ACTION_REDRAW);
}

// Carries out a control key; other keys pass untouched.
void control_key(Program &prog, int key) {
    switch (key) {
    case KEY_CTRL_I:
        prog.store.index_needed = true;
        write_back(prog);
        set_action(prog, rebuild_index(prog) ? ACTION_REDRAW : ACTION_REREAD);
        break;
    case KEY_CTRL_H:
        toggle_password_display(prog);
        break;
    case KEY_CTRL_N:
        next_tagged(prog, true);
        break;
    case KEY_CTRL_P:
        next_tagged(prog, false);
        break;
    case KEY_CTRL_R:
        prog.store.record_dirty = false;
        set_action(prog, ACTION_REREAD);
        break;
    case KEY_CTRL_U:
        untag_all(prog);
        break;
    case KEY_CTRL_V:
        view_file(prog, prog.store.current_record);
        set_action(prog, ACTION_REDRAW);
        break;
    default:
        break;
    }
}

// 'R': asks for a record number; a number in range becomes the current record.
void goto_record(Program &prog) {
    StoreState &store = prog.store;
    uint16_t before = store.current_record;
    write_back(prog);
    clear_status_line(prog);
    con_printf(prog, "Enter Record Number To Edit [1 thru %u]: ", store.record_count);
    int n = read_number(prog);
    if (n >= 1 && n <= store.record_count) store.current_record = static_cast<uint16_t>(n);
    set_action(prog, store.current_record != before ? ACTION_REREAD : ACTION_REDRAW);
}

// Space: asks for the screen section by its digit; Enter and Esc keep the current one.
void select_section(Program &prog) {
    EditorState &ed = prog.editor;
    clear_status_line(prog);
    con_printf(prog, "Select Screen Section Number [1/2/3/4/5] [%c]: ", '0' + ed.current_section);
    int key = wait_for_choice(prog, "12345\r");
    if (key >= '1' && key <= '5') {
        con_printf(prog, "%c", key);
        ed.current_section = key - '0';
    }
    set_action(prog, ACTION_REDRAW);
}

// The user-status dialog: Purge, Reuse or Normal, or a new or the original user ID.
void user_status_dialog(Program &prog) {
    StoreState &store = prog.store;
    UserRecord &rec = store.record_buffer;
    set_action(prog, ACTION_REDRAW);
    clear_status_line(prog);
    con_printf(prog, "User Status: [Purge/Reuse/Normal/Update_id] ");
    int key = wait_for_choice(prog, "PRNU\r");
    if (key == 'P' || key == 'R' || key == 'N') {
        rec.status = key == 'P' ? STATUS_PURGE : key == 'R' ? STATUS_REUSE : STATUS_NORMAL;
        store.record_dirty = true;
        return;
    }
    if (key != 'U') return;
    clear_status_line(prog);
    con_printf(prog, "Set User ID to [Original/New] value? ");
    key = wait_for_choice(prog, "ON\r");
    if (key != 'O' && key != 'N') return;
    uint32_t id =
        key == 'N' ? static_cast<uint32_t>(clock_now()) : static_cast<uint32_t>(rec.first_call);
    if (id == rec.user_id) return;
    rec.user_id = id;
    store.record_dirty = true;
}

// Reads one record number of the swap dialog into slot. False when the dialog ends: Esc
// (slot then holds record_count + 1), a number out of range, or the number in other.
bool read_swap_number(Program &prog, uint32_t &slot, const uint32_t *other) {
    uint32_t count = prog.store.record_count;
    int n = read_number(prog);
    if (n == -1) {
        slot = count + 1;
        return false;
    }
    if (n == -2) return true;
    uint32_t number = static_cast<uint32_t>(n);
    if (number < 1 || number > count || (other && number == *other)) return false;
    slot = number;
    return true;
}

// The swap dialog: two record numbers, an empty entry keeping the last dialog's, then the swap.
void swap_dialog(Program &prog) {
    EditorState &ed = prog.editor;
    uint32_t count = prog.store.record_count;
    set_action(prog, ACTION_REDRAW);
    write_back(prog);
    clear_status_line(prog);
    con_printf(prog, "First Record: ");
    if (!read_swap_number(prog, ed.swap_first, nullptr)) return;
    con_printf(prog, "  Second Record: ");
    if (!read_swap_number(prog, ed.swap_second, &ed.swap_first)) return;
    bool usable = ed.swap_first >= 1 && ed.swap_first <= count && ed.swap_second >= 1 &&
                  ed.swap_second <= count && ed.swap_first != ed.swap_second;
    if (!usable) return;
    swap_records(prog, static_cast<uint16_t>(ed.swap_first), static_cast<uint16_t>(ed.swap_second));
    set_action(prog, ACTION_REREAD);
}

// Runs a utility that works on the database: the current record is written back first and
// read again afterwards.
void run_utility(Program &prog, void (*utility)(Program &), bool clear_first) {
    write_back(prog);
    if (clear_first) clear_status_line(prog);
    utility(prog);
    set_action(prog, ACTION_REREAD);
}

// '*': the utilities menu and the dispatch of its choice.
void utilities_menu(Program &prog) {
    show_utilities_menu(prog);
    int key = wait_for_choice(prog, "AEFGORUVWZ\r");
    if (key != 'G' && key != KEY_ENTER && key != KEY_ESC) show_dimmed_screen(prog);
    switch (key) {
    case 'A':
        return run_utility(prog, add_user, false);
    case 'E':
        run_utility(prog, restore_from_save_file, false);
        prog.store.current_record = 1;
        return;
    case 'F':
        return run_utility(prog, find_dialog, false);
    case 'G':
        return run_utility(prog, global_change, false);
    case 'O':
        return run_utility(prog, sort_database, true);
    case 'R':
        return run_utility(prog, run_report, false);
    case 'U':
        return user_status_dialog(prog);
    case 'V':
        return run_utility(prog, verify_database, false);
    case 'W':
        return swap_dialog(prog);
    case 'Z':
        return run_utility(prog, zap_database, true);
    default:
        clear_status_line(prog);
        con_printf(prog, "Cancelled. ");
        set_action(prog, ACTION_REDRAW);
        return;
    }
}

// Esc, Alt+X, Alt+Q: the exit questions. Leaves ACTION_QUIT, or ACTION_REDRAW when cancelled.
void exit_editor(Program &prog) {
    StoreState &store = prog.store;
    clear_status_line(prog);
    if (prog.config.option_flags & OPT_CONFIRM_EXIT) {
        con_printf(prog, "Are you sure you want to exit? [Y/n] ");
        int key = ask_yes_no(prog);
        if (key == KEY_ESC || key == 'N') return set_action(prog, ACTION_REDRAW);
    }
    set_action(prog, ACTION_QUIT);
    clear_status_line(prog);
    bool dropped = false;
    if (store.record_dirty) {
        con_printf(prog, "Save User Before Exiting? [Y/n] ");
        int key = ask_yes_no(prog);
        if (key == KEY_ESC) return set_action(prog, ACTION_REDRAW);
        if (key == 'N') {
            store.record_dirty = false;
            dropped = true;
        }
    }
    if (store.index_needed) {
        write_back(prog);
        clear_status_line(prog);
        con_printf(prog, "Update User Index? [Y,n] ");
        int key = ask_yes_no(prog);
        // A dropped change is still in the buffer: read the record again, so that the screen
        // shows what the file holds rather than an unmarked change that will never be written.
        if (key == KEY_ESC) return set_action(prog, dropped ? ACTION_REREAD : ACTION_REDRAW);
        if (key != 'N') {
            clear_status_line(prog);
            rebuild_index(prog);
        }
    }
    clear_status_line(prog);
}

// Carries out a command key; other keys pass untouched.
void command_key(Program &prog, int key) {
    StoreState &store = prog.store;
    switch (key) {
    case '+':
    case '=':
        if (store.current_record < store.record_count)
            move_to_record(prog, store.current_record + 1u);
        else
            set_action(prog, ACTION_WAIT);
        break;
    case '-':
        if (store.current_record > 1)
            move_to_record(prog, store.current_record - 1u);
        else
            set_action(prog, ACTION_WAIT);
        break;
    case 'R':
        goto_record(prog);
        break;
    case '@':
        if (uint8_t *byte = tag_byte(prog, store.current_record)) *byte ^= TAG_BIT;
        set_action(prog, ACTION_REDRAW);
        break;
    case ' ':
        select_section(prog);
        break;
    case '?':
        show_help(prog, '?');
        set_action(prog, ACTION_REDRAW);
        break;
    case '*':
        utilities_menu(prog);
        break;
    case '0':
        continue_search(prog);
        break;
    case KEY_ESC:
        exit_editor(prog);
        break;
    default:
        break;
    }
}

// Hands an unclaimed key to the field editor of the current screen section.
void field_editor_key(Program &prog, int key) {
    switch (prog.editor.current_section) {
    case 1:
        return edit_section1(prog, key);
    case 2:
    case 5:
        return edit_section2(prog, key);
    case 3:
        return edit_section3(prog, key);
    case 4:
        return edit_section4(prog, key);
    default:
        return;
    }
}

} // namespace

void editor_step(Program &prog) {
    set_action(prog, ACTION_UNCLAIMED);
    int key = get_key(prog);
    if (key == 0)
        key = extended_key(prog, get_key_raw(prog));
    else
        key = option_key(prog, key);
    control_key(prog, key);
    command_key(prog, key);
    if (prog.editor.editor_action == ACTION_UNCLAIMED) field_editor_key(prog, key);
    if (prog.editor.editor_action == ACTION_UNCLAIMED) set_action(prog, ACTION_WAIT);
}
