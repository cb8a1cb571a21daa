#include "editor/field_editors.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "program.h"

#include <cstddef>
#include <cstring>
#include <string>

// Hot letters of a section's labels: the ones highlight_labels lights.
static const char *section_keys(int section) {
    return section_label_areas[section].letters;
}

// True when key is one of the hot letters in keys (0, an extended key, never is).
static bool is_hot_key(const char *keys, int key) {
    return key > 0 && key < 0x100 && std::strchr(keys, key) != nullptr;
}

// Marks the record changed.
static void mark_dirty(Program &prog) {
    prog.store.record_dirty = true;
}

// Edits a text field of width bytes at the cursor. On a change the whole field is rewritten,
// the text cut at width - 1 characters and the rest zero. Returns the edit_line result.
static int edit_text_field(Program &prog, char *field, int width, int capitalise) {
    char work[81] = {}; // room for the widest field, the 80-byte comment
    size_t size = static_cast<size_t>(width);
    if (width < 1 || size > sizeof work) return -1;
    std::string_view old = field_text(field, size - 1);
    std::memcpy(work, old.data(), old.size());
    int result = edit_line(prog, cursor_column(prog), cursor_row(prog), work, width, capitalise);
    if (result != 1) return result;
    set_field_text(field, size, field_text(work, size));
    mark_dirty(prog);
    return 1;
}

// Prints prompt and edits a text field; returns the edit_line result.
static int ask_text(Program &prog, const char *prompt, char *field, int width, int capitalise) {
    con_printf(prog, "%s", prompt);
    return edit_text_field(prog, field, width, capitalise);
}

// Reads a 16-bit number: its value, or -1 when Esc or an empty entry keeps the field.
static int ask_word(Program &prog) {
    int n = read_word(prog);
    return n < 0 ? -1 : n;
}

// Reads a 16-bit number into field unless the entry was abandoned or empty.
static void store_word(Program &prog, uint16_t &field) {
    int value = ask_word(prog);
    if (value < 0) return;
    field = static_cast<uint16_t>(value);
    mark_dirty(prog);
}

// Reads a 32-bit number into field unless the entry was abandoned or empty.
static void store_long(Program &prog, uint32_t &field) {
    int32_t value = read_long(prog);
    if (value == -1 || value == -2) return;
    field = static_cast<uint32_t>(value);
    mark_dirty(prog);
}

// Reads a screen size from low to high and stores it minus 2; other numbers are dropped.
static void store_screen_size(Program &prog, uint8_t &field, int low, int high) {
    int value = ask_word(prog);
    if (value < low || value > high) return;
    field = static_cast<uint8_t>(value - 2);
    mark_dirty(prog);
}

// Language: 0/F French, 1/E English, 2 to 8 the user languages; Enter keeps.
static void edit_language(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog,
               "Language: [0French/1English/2User/3User/4User/5User/6User/7User/8User] [%1.1s]",
               language_name(rec.language));
    int key = wait_for_choice(prog, "012345678EF\r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    rec.language = key == 'F' ? 0 : key == 'E' ? 1 : static_cast<uint8_t>(key - '0');
    mark_dirty(prog);
}

// Help level: Hitech 0, Expert 2, Regular 4, Novice 6; Enter keeps.
static void edit_help_level(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog, "Help Level: [Hitech/Expert/Regular/Novice] [%1.1s]",
               help_level_name(rec.help_level));
    int key = wait_for_choice(prog, "HERN\r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    rec.help_level = key == 'H' ? 0 : key == 'E' ? 2 : key == 'R' ? 4 : 6;
    mark_dirty(prog);
}

// Birthday: month, day and year; parts not given are stored as 0.
static void edit_birthday(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog, "Birthdate: ");
    DateParts date;
    if (read_date_parts(prog, date) == -1) return;
    rec.birth_month = static_cast<uint8_t>(date.month);
    rec.birth_day = static_cast<uint8_t>(date.day);
    rec.birth_year = static_cast<uint16_t>(date.year);
    mark_dirty(prog);
}

// The name shown in the N)ame row (alias_row false) or the A)lias row: in alias mode the
// login name field holds the alias, so the two rows swap fields.
static void edit_name_row(Program &prog, bool alias_row) {
    UserRecord &rec = prog.store.record_buffer;
    bool alias_mode = (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
    bool use_alias = alias_row != alias_mode;
    char *field = use_alias ? rec.alias : rec.name;
    int width = use_alias ? static_cast<int>(sizeof rec.alias) : static_cast<int>(sizeof rec.name);
    int result = ask_text(prog, alias_row ? "Alias: " : "Real Name: ", field, width, 1);
    if (result == 1 && (!alias_row || alias_mode)) prog.store.index_needed = true;
}

// Password: refused when the board stores passwords encrypted. A password that the record
// screen hides is not shown in the prompt either, and its edit starts from an empty text.
static void edit_password(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    if (prog.config.option_flags & OPT_ENCRYPTED_PASSWORDS) {
        con_printf(prog, "Not allowed to change encrypted passwords.  Sorry. ");
        pause_ms(prog, 2000);
        return;
    }
    if (rec.privilege < prog.config.password_hide_level) {
        con_glyph_printf(prog, "Password: [%.15s] ", rec.password);
        edit_text_field(prog, rec.password, sizeof rec.password, 0);
        return;
    }
    con_printf(prog, "Password: [%.15s] ", "--={Hidden}=--");
    char work[sizeof rec.password] = {};
    if (edit_text_field(prog, work, sizeof work, 0) == 1)
        std::memcpy(rec.password, work, sizeof rec.password);
}

// Keys or sections: toggles the letters typed, keeps the set when the dialog was left with Esc.
static void edit_key_set(Program &prog, const char *prompt, uint32_t &field) {
    con_printf(prog, "%s", prompt);
    uint32_t mask = toggle_key_set(prog, field);
    if (!prog.editor.key_set_cancelled) field = mask;
}

// A special announcement counter: 0 to 255.
static void edit_spann(Program &prog, int key) {
    con_printf(prog, "Special Announcement Counter %c: [0-255] ", key);
    int value = ask_word(prog);
    if (value < 0 || value > 255) return;
    prog.store.record_buffer.spann[key - '1'] = static_cast<uint8_t>(value);
    mark_dirty(prog);
}

// The fields of section 1 by hot letter.
static void dispatch_section1(Program &prog, int key) {
    UserRecord &rec = prog.store.record_buffer;
    switch (key) {
    case 'L':
        edit_call_time(prog, rec.last_call, "Last Call [Set/Current]: ");
        break;
    case 'G':
        edit_language(prog);
        break;
    case 'V':
        if (edit_privilege(prog, rec.privilege) == 1) mark_dirty(prog);
        break;
    case 'F':
        edit_call_time(prog, rec.first_call, "First Call [Set/Current]: ");
        break;
    case 'B':
        edit_birthday(prog);
        break;
    case 'N':
        edit_name_row(prog, false);
        break;
    case '#':
        ask_text(prog, "Phone Number: {i.e. ###.###.####} ", rec.phone, sizeof rec.phone, 0);
        break;
    case 'S':
        ask_text(prog, "Street Address: ", rec.address, sizeof rec.address, 1);
        break;
    case 'P':
        edit_password(prog);
        break;
    case 'C':
        ask_text(prog, "City, St: ", rec.city, sizeof rec.city, 1);
        break;
    case 'H':
        edit_help_level(prog);
        break;
    case 'A':
        edit_name_row(prog, true);
        break;
    case 'U':
        con_printf(prog, "Total Uploads: [%lu] ", static_cast<unsigned long>(rec.upload_total));
        store_long(prog, rec.upload_total);
        break;
    case 'K':
        edit_key_set(prog, "Keys To Toggle Active/Inactive [* = All]: ", rec.keys);
        break;
    case 'D':
        con_printf(prog, "Total Downloads: [%lu] ", static_cast<unsigned long>(rec.download_total));
        store_long(prog, rec.download_total);
        break;
    case 'T':
        con_printf(prog, "Todays Downloads: [%u] ", static_cast<unsigned>(rec.download_today));
        store_word(prog, rec.download_today);
        break;
    default: // '1' to '5'
        edit_spann(prog, key);
        break;
    }
}

// The field editor of section 1.
void edit_section1(Program &prog, int key) {
    if (!is_hot_key(section_keys(1), key)) return;
    dispatch_section1(prog, key);
    prog.editor.editor_action = ACTION_REDRAW;
}

// Video type: Ansi, aVatar or Tty; Enter keeps.
static void edit_video(Program &prog) {
    uint16_t &flags = prog.store.record_buffer.flags;
    con_printf(prog, "Video Type: [Ansi/aVatar/Tty] ");
    int key = wait_for_choice(prog, "AVT\r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    flags &= static_cast<uint16_t>(~(FLAG_ANSI | FLAG_AVATAR));
    if (key == 'A')
        flags |= FLAG_ANSI;
    else if (key == 'V')
        flags |= FLAG_AVATAR;
    mark_dirty(prog);
}

// The menu code of a menu letter or digit.
static uint16_t menu_of_key(int key) {
    switch (key) {
    case 'M':
        return MENU_MAIN;
    case 'F':
        return MENU_FILE;
    case 'E':
        return MENU_MESSAGE;
    case 'H':
        return MENU_HISTORY;
    case 'S':
        return MENU_SECTION;
    case 'C':
        return MENU_CONFIG;
    default:
        return static_cast<uint16_t>(MENU_CUSTOM1 + key - '1'); // '1' to '6'
    }
}

// Menu: a menu by its letter, or any menu code after "#"; Enter keeps.
static void edit_menu(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog,
               "Menu [Main/File/mEssage/Hist/Sect/Conf/1Cust/2Cust/3Cust/4Cust/5Cust/6Cust/#] ");
    int key = wait_for_choice(prog, "MFEHSC123456#\r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    if (key != '#') {
        rec.menu = menu_of_key(key);
        mark_dirty(prog);
        return;
    }
    goto_cell(prog, 6, STATUS_ROW);
    erase_line_end(prog);
    con_printf(prog, "Number: ");
    store_word(prog, rec.menu);
}

// Special OEC file name: up to 8 characters, upper case, NUL-filled with no terminator when full.
static void edit_oec_file(Program &prog) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog, "Special OEC Filename: ");
    char work[sizeof rec.oec_file + 1] = {};
    std::string old = field_text(rec.oec_file);
    std::memcpy(work, old.data(), old.size());
    if (edit_line(prog, cursor_column(prog), cursor_row(prog), work, sizeof work, 0) != 1) return;
    upper_case(work);
    set_oec_file(rec, field_text(work));
    mark_dirty(prog);
}

// The fields of sections 2 and 5 by hot letter (the caller has checked the section's keys).
static void dispatch_section2(Program &prog, int key) {
    UserRecord &rec = prog.store.record_buffer;
    switch (key) {
    case 'M':
        con_printf(prog, "Message Area: ");
        store_word(prog, rec.message_area);
        break;
    case 'C':
        con_printf(prog, "Matrix Usage Credit (cents): ");
        store_word(prog, rec.credit);
        break;
    case 'V':
        edit_video(prog);
        break;
    case 'O':
        con_printf(prog, "Time Online Today (Minutes): ");
        store_word(prog, rec.time_today);
        break;
    case 'F':
        con_printf(prog, "File Area: ");
        store_word(prog, rec.file_area);
        break;
    case 'D':
        con_printf(prog, "Matrix Usage Debit (cents): ");
        store_word(prog, rec.debit);
        break;
    case 'N':
        edit_menu(prog);
        break;
    case 'S':
        edit_oec_file(prog);
        break;
    case 'P':
        con_printf(prog, "Specify Publics You Want Active: [Name/City/Time/SPACE=None] ");
        edit_publics(prog);
        break;
    case 'I':
        edit_key_set(prog, "Sections To Toggle Active/Inactive [* = All]: ", rec.sections);
        break;
    case 'E':
        ask_text(prog, "Current Section Description: ", rec.section_desc, sizeof rec.section_desc,
                 1);
        break;
    case 'A':
        ask_text(prog, "Answer to SysOp Question: ", rec.answer, sizeof rec.answer, 0);
        break;
    case 'X':
        ask_text(prog, "Comment: ", rec.comment, sizeof rec.comment, 0);
        break;
    case '6':
        ask_text(prog, "Message Menu Macro (15 chars max): ", rec.msg_macro, sizeof rec.msg_macro,
                 0);
        break;
    case '7':
        ask_text(prog, "File Menu Macro (15 chars max): ", rec.file_macro, sizeof rec.file_macro,
                 0);
        break;
    case '8':
        ask_text(prog, "Default Macro (15 chars max): ", rec.default_macro,
                 sizeof rec.default_macro, 0);
        break;
    default:
        break;
    }
}

// The field editor of sections 2 and 5.
void edit_section2(Program &prog, int key) {
    const char *keys = section_keys(prog.editor.current_section == 5 ? 5 : 2);
    if (!is_hot_key(keys, key)) return;
    dispatch_section2(prog, key);
    prog.editor.editor_action = ACTION_REDRAW;
}

// A yes/no option of section 3: the bit of flags or flags2 it sets.
struct YesNoField {
    char key;
    const char *prompt;
    bool second_word; // the bit is in flags2, not flags
    uint16_t bit;
    bool negative; // set means "no"
};

constexpr YesNoField YES_NO_FIELDS[] = {
    {'O', "Use Opus Full Screen Editor: [Y/N] ", false, FLAG_NO_FULLSCREEN_EDITOR, true},
    {'A', "Answered Login Questions? [Y/N] ", false, FLAG_ANSWERED_QUESTIONS, false},
    {'G', "Ask About Graphics Every Login? [Y/N] ", true, FLAG2_ASK_GRAPHICS, false},
    {'I', "Use IBM Extended Graphics Characters: [Y/N] ", false, FLAG_NO_IBM_GRAPHICS, true},
    {'U', "Use Graphics Menus? [Y/N] ", true, FLAG2_GRAPHICS_MENUS, false},
    {'B', "Block Chat Attempts From Other Users? [Y/N] ", true, FLAG2_BLOCK_CHAT, false},
    {'S', "Send ClearScreen Codes? [Y/N] ", false, FLAG_CLEAR_SCREEN, false},
    {'1', "Show Time Remaining At Menu Prompt? [Y/N] ", true, FLAG2_SHOW_TIME, false},
    {'H', "Use Menu HotKeys? [Y/N] ", true, FLAG2_HOT_KEYS, false},
    {'Q', "Return To Last Menu Instead Of Main Menu? [Y/N] ", true, FLAG2_QUICK_MENU, false},
    {'K', "Remove Graphics Characters: [Y/N] ", false, FLAG_REMOVE_GRAPHICS, false},
    {'M', "Pause Between Screens? {More?}: [Y/N] ", false, FLAG_MORE_PROMPT, false},
};

// The yes/no option of a section 3 key, or null.
static const YesNoField *find_yes_no(int key) {
    for (const YesNoField &field : YES_NO_FIELDS)
        if (field.key == key) return &field;
    return nullptr;
}

// Asks a yes/no option and sets or clears its bit; Enter and Esc keep it.
static void edit_yes_no(Program &prog, const YesNoField &field) {
    UserRecord &rec = prog.store.record_buffer;
    con_printf(prog, "%s", field.prompt);
    int answer = ask_yes_no(prog);
    if (answer != 'Y' && answer != 'N') return;
    uint16_t &word = field.second_word ? rec.flags2 : rec.flags;
    if ((answer == 'Y') != field.negative)
        word |= field.bit;
    else
        word &= static_cast<uint16_t>(~field.bit);
    if (field.key == 'Q' && answer == 'Y' && rec.menu < MENU_MAIN) rec.menu = MENU_MAIN;
    mark_dirty(prog);
}

// Tabs: sent as Tab characters (1) or Spaces (0); Enter keeps.
static void edit_tabs(Program &prog) {
    con_printf(prog, "Send Tab as: [Tab/Spaces] ");
    int key = wait_for_choice(prog, "TS\r");
    if (key == KEY_ENTER || key == KEY_ESC) return;
    prog.store.record_buffer.tabs = key == 'T' ? 1 : 0;
    mark_dirty(prog);
}

// Default protocol: one key, taken at once; a blank means none, keys outside 1..Z change nothing.
static void edit_default_protocol(Program &prog) {
    con_printf(prog, "First Letter of Default File Transfer Protocol [SPACE=None]: ");
    int key = get_plain_key(prog);
    if (key == 0) return; // an extended key is no protocol letter
    if (key != ' ' && (key < 0x31 || key > 0x5A)) return;
    prog.store.record_buffer.default_protocol = key == ' ' ? 0 : static_cast<uint8_t>(key);
    mark_dirty(prog);
}

// The fields of section 3 by hot letter.
static void dispatch_section3(Program &prog, int key) {
    UserRecord &rec = prog.store.record_buffer;
    if (const YesNoField *field = find_yes_no(key)) {
        edit_yes_no(prog, *field);
        return;
    }
    switch (key) {
    case 'T':
        edit_tabs(prog);
        break;
    case 'L':
        con_printf(prog, "Display Screen Height: ");
        store_screen_size(prog, rec.screen_height, 16, 100);
        break;
    case 'N':
        con_printf(prog, "Number of Nulls to Send After <cr>: ");
        store_word(prog, rec.nulls);
        break;
    case 'W':
        con_printf(prog, "Display Screen Width: ");
        store_screen_size(prog, rec.screen_width, 40, 200);
        break;
    case 'C':
        con_printf(prog, "Number of Previous Calls To This System: ");
        store_word(prog, rec.calls);
        break;
    case 'D':
        edit_default_protocol(prog);
        break;
    default:
        break;
    }
}

// The field editor of section 3.
void edit_section3(Program &prog, int key) {
    if (!is_hot_key(section_keys(3), key)) return;
    dispatch_section3(prog, key);
    prog.editor.editor_action = ACTION_REDRAW;
}

// The fields of section 4 by hot letter.
static void dispatch_section4(Program &prog, int key) {
    UserRecord &rec = prog.store.record_buffer;
    switch (key) {
    case 'T':
        con_printf(prog, "Time Given Before Expire (Minutes) [%lu]: ",
                   static_cast<unsigned long>(rec.expire_minutes));
        store_long(prog, rec.expire_minutes);
        break;
    case 'U':
        con_printf(prog, "Expire Time Used (Minutes) [%lu]: ",
                   static_cast<unsigned long>(rec.expire_used));
        store_long(prog, rec.expire_used);
        break;
    case 'E':
        edit_expiry(prog);
        break;
    case 'A':
        con_printf(prog, "Action: [Demote/Axe/Both/SPACE=None] ");
        edit_expire_action(prog);
        break;
    case 'D':
        con_printf(prog, "Total Messages Read: ");
        store_long(prog, rec.msgs_read);
        break;
    case 'S': {
        con_printf(prog, "Number of Messages Entered: ");
        int32_t value = read_long(prog);
        if (value != -1 && value != -2) {
            rec.msgs_entered = value;
            mark_dirty(prog);
        }
        break;
    }
    default:
        break;
    }
}

// The field editor of section 4.
void edit_section4(Program &prog, int key) {
    if (!is_hot_key(section_keys(4), key)) return;
    dispatch_section4(prog, key);
    prog.editor.editor_action = ACTION_REDRAW;
}
