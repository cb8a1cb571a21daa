#include "frame/install_dialog.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "frame/config_search.h"
#include "frame/prm_file.h"
#include "platform/dos_file.h"
#include "platform/text_case.h"
#include "program.h"
#include "userdb/record_screen.h"
#include "userdb/settings_file.h"
#include "userdb/user_record.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int FIRST_ITEM_ROW = 3; // item A; Q is on row 19
constexpr int ITEM_COUNT = 17;
constexpr uint8_t ATTR_LETTER = 0x0F;
constexpr uint8_t ATTR_VALUE = 0x0A;

// One line of the item list: its label after "A: " and how many columns of its value are
// coloured (0: the value's length).
struct ItemLine {
    const char *label;
    int value_width;
};

const ItemLine ITEM_LINES[ITEM_COUNT] = {
    {"Opus Path: ", 0},
    {"PRM File: ", 0},
    {"User Database: ", 0},
    {"Save File: ", 0},
    {"Indexing Program: ", 0},
    {"User Database Path: ", 0},
    {"Opus Status (STATUS_dir) Path: ", 0},
    {"Path to Index Program: ", 0},
    {"Time Zone Setting: ", 0},
    {"Seconds of Inactivity before exiting (0 = OFF): ", 5},
    {"Video mode: ", 10},
    {"Convert IBM Graphics to ASCII characters?: ", 3},
    {"Automatically save options when exiting program?: ", 3},
    {"Ask for confirmation before exiting program?: ", 3},
    {"Hide passwords above and including privilege: ", 10},
    {"Sort and Zap method: ", 4},
    {"TimeSlice Frequency Count (every Nth time): ", 6},
};

// The privilege keys of item O (every privilege but Hidden).
constexpr char HIDE_PRIVILEGE_KEYS[] = "SACEFPWNLDT";

// What is done to a text item's answer.
enum TextRule {
    RULE_PATH,      // upper case, a separator at the end
    RULE_FILE_NAME, // upper case, the default extension after a bare name of 2 to 8 letters
    RULE_UPPER,     // upper case only
};

} // namespace

// The text of item K: the forced video method, or Autodetect.
static const char *video_mode_text(uint16_t flags) {
    if (!(flags & OPT_VIDEO_FORCED)) return "Autodetect";
    if (flags & OPT_VIDEO_COLOR) return "Color";
    if (flags & OPT_VIDEO_MONO) return "Mono";
    if (flags & OPT_VIDEO_BIOS) return "BIOS";
    if (flags & OPT_VIDEO_DOS) return "DOS";
    return "?";
}

// The text of item P.
static const char *method_text(uint8_t method) {
    if (method & 0x01) return "Fast";
    if (method & 0x02) return "Safe";
    return "???";
}

// The value shown on line index (0 for A) of the list.
static std::string item_value(const Program &prog, int index) {
    const ConfigRecord &c = prog.config;
    const char *fields[] = {c.opus_path, c.prm_file,    c.user_file,  c.save_file, c.index_program,
                            c.user_path, c.status_path, c.index_path, c.time_zone};
    const size_t sizes[] = {sizeof c.opus_path,   sizeof c.prm_file,      sizeof c.user_file,
                            sizeof c.save_file,   sizeof c.index_program, sizeof c.user_path,
                            sizeof c.status_path, sizeof c.index_path,    sizeof c.time_zone};
    if (index < 9) return std::string(field_text(fields[index], sizes[index]));
    switch (index) {
    case 9:
        return std::to_string(c.inactivity_seconds);
    case 10:
        return video_mode_text(c.option_flags);
    case 11:
        return yes_no(c.option_flags, OPT_CONVERT_GRAPHICS);
    case 12:
        return yes_no(c.option_flags, OPT_AUTO_SAVE);
    case 13:
        return yes_no(c.option_flags, OPT_CONFIRM_EXIT);
    case 14:
        return privilege_name(c.hide_password_priv);
    case 15:
        return method_text(c.sort_zap_method);
    default:
        return std::to_string(c.timeslice_frequency);
    }
}

// Prints the title line of the dialog.
static void print_title(Program &prog) {
    con_glyph_printf(prog, "   --=={ %s v%s Installation }==--\n\n", prog.frame.program_name,
                     VERSION_TEXT);
}

// Prints the item list and, in the direct and BIOS methods, colours it on the screen.
static void print_items(Program &prog) {
    std::string values[ITEM_COUNT];
    for (int i = 0; i < ITEM_COUNT; i++) {
        values[i] = item_value(prog, i);
        con_glyph_printf(prog, "%c: %s%s\n", 'A' + i, ITEM_LINES[i].label, values[i].c_str());
    }
    if (output_method(prog) == OUTPUT_DOS) return;
    for (int i = 0; i < ITEM_COUNT; i++) {
        int row = FIRST_ITEM_ROW + i;
        int column = 4 + static_cast<int>(std::strlen(ITEM_LINES[i].label));
        int width = ITEM_LINES[i].value_width;
        if (width == 0) width = static_cast<int>(values[i].size());
        image_paint(prog, 1, row, ATTR_LETTER, 2, video_memory(prog));
        if (width > 0) image_paint(prog, column, row, ATTR_VALUE, width, video_memory(prog));
    }
}

// Leaves the dialog on Esc: a file created in this run and never accepted (its header image
// neither a version-2 one nor that of a version-1 file waiting for its conversion) is deleted,
// so the next start offers the installation again; a version-1 file stays as it is. Then the
// run ends (code 1).
static void leave_dialog(Program &prog) {
    unsigned version = config_header_version(prog.config);
    std::string path = config_file_path(prog);
    if (version != 2 && version != 1 && dos_delete(path) != 0) {
        con_glyph_printf(prog, "Could NOT Delete %s!\n", path.c_str());
        pause_ms(prog, 2000);
    }
    fatal_exit(prog, EXIT_ABNORMAL);
}

// Appends a separator to a path that is not empty and does not end in one, when it fits: a
// backslash, or '/' in a Linux path that has no backslash.
static void end_path(char *field, size_t size) {
    size_t n = strnlen(field, size);
    if (n == 0 || n + 1 >= size || field[n - 1] == '\\' || field[n - 1] == '/') return;
    bool linux_path = std::strchr(field, '/') != nullptr && std::strchr(field, '\\') == nullptr;
    field[n] = linux_path ? '/' : '\\';
    field[n + 1] = 0;
}

// Gives a bare name of 2 to 8 characters (no dot) the extension.
static void add_extension(char *field, size_t size, const char *extension) {
    size_t n = strnlen(field, size);
    if (n < 2 || n > 8 || std::memchr(field, '.', n) != nullptr) return;
    std::snprintf(field + n, size - n, "%s", extension);
}

// Edits a text item with its prompt (which shows the value) at the cursor; Esc ends the run.
static void edit_text_item(Program &prog, const char *prompt, char *field, size_t size,
                           TextRule rule, const char *extension = nullptr) {
    con_glyph_printf(prog, prompt, field);
    int size_int = static_cast<int>(size);
    if (edit_line(prog, cursor_column(prog), cursor_row(prog), field, size_int, 0) == -1)
        leave_dialog(prog);
    upper_field(field, size);
    if (rule == RULE_PATH) end_path(field, size);
    if (rule == RULE_FILE_NAME && extension) add_extension(field, size, extension);
}

// Reads a number item until it lies in range (0 also allowed with zero_ok); Enter alone keeps
// and prints the value; Esc ends the run.
static void edit_number_item(Program &prog, uint16_t &value, int low, int high, bool zero_ok) {
    for (;;) {
        int n = read_number(prog);
        if (n == -1) leave_dialog(prog);
        if (n == -2) {
            con_printf(prog, "%u", static_cast<unsigned>(value));
            return;
        }
        if ((zero_ok && n == 0) || (n >= low && n <= high)) {
            value = static_cast<uint16_t>(n);
            return;
        }
        con_printf(prog, "\b\b\b\b\b\b\b       \b\b\b\b\b\b\b: ");
    }
}

// A Yes/No item for an option bit: Esc ends the run, Enter keeps and prints the value.
static void edit_yes_no_item(Program &prog, const char *prompt, uint16_t bit) {
    uint16_t &flags = prog.config.option_flags;
    con_printf(prog, prompt, yes_no(flags, bit));
    int key = ask_yes_no(prog); // echoes Y or N itself
    if (key == KEY_ESC) leave_dialog(prog);
    if (key == KEY_ENTER)
        con_printf(prog, "%s", yes_no(flags, bit));
    else if (key == 'Y')
        flags |= bit;
    else
        flags &= static_cast<uint16_t>(~bit);
}

// Item K: the video method.
static void edit_video_item(Program &prog) {
    uint16_t &flags = prog.config.option_flags;
    con_printf(prog,
               "\nVideo mode? [Autodetect/Color/Mono/Bios/Dos] [%s]: ", video_mode_text(flags));
    int key = read_choice(prog, "ACMBD");
    if (key == KEY_ESC) leave_dialog(prog);
    if (key == KEY_ENTER) {
        con_printf(prog, "%s", video_mode_text(flags));
        return;
    }
    con_printf(prog, "%c", key);
    flags &= static_cast<uint16_t>(~OPT_VIDEO_BITS);
    if (key == 'C') flags |= OPT_VIDEO_FORCED | OPT_VIDEO_COLOR;
    if (key == 'M') flags |= OPT_VIDEO_FORCED | OPT_VIDEO_MONO;
    if (key == 'B') flags |= OPT_VIDEO_FORCED | OPT_VIDEO_BIOS;
    if (key == 'D') flags |= OPT_VIDEO_FORCED | OPT_VIDEO_DOS;
}

// Item O: from which privilege on passwords are hidden.
static void edit_hide_item(Program &prog) {
    ConfigRecord &c = prog.config;
    con_printf(prog, "\nPrivileges (highest to lowest):\n[Sysop/AsstSysOp/Clerk/Extra/Favored/"
                     "Priv/Worthy/Normal/Limited/Disgrace/Twit]\n");
    con_printf(prog, "\nHide passwords above and including which privilege? [%s]: ",
               privilege_name(c.hide_password_priv));
    int key = read_choice(prog, HIDE_PRIVILEGE_KEYS);
    if (key == KEY_ESC) leave_dialog(prog);
    if (key == KEY_ENTER) {
        con_printf(prog, "%s", privilege_name(c.hide_password_priv));
        return;
    }
    con_printf(prog, "%c", key);
    for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
        if (p.key == key) c.hide_password_priv = p.code;
    c.password_hide_level = c.hide_password_priv;
}

// Item P: the sort and zap method.
static void edit_method_item(Program &prog) {
    ConfigRecord &c = prog.config;
    con_printf(prog, "\nUse Fast or Safe (slower) sort and zap method? [Fast/Safe] [%s]: ",
               method_text(c.sort_zap_method));
    int key = read_choice(prog, "FS");
    if (key == KEY_ESC) leave_dialog(prog);
    if (key == KEY_ENTER) {
        con_printf(prog, "%s", method_text(c.sort_zap_method));
        return;
    }
    con_printf(prog, "%c", key);
    c.sort_zap_method = key == 'F' ? 1 : 2;
}

// Edits the item of letter (A to Q).
static void edit_item(Program &prog, int letter) {
    ConfigRecord &c = prog.config;
    switch (letter) {
    case 'A':
        return edit_text_item(prog, "\nOpus Path [%s]\n: ", c.opus_path, sizeof c.opus_path,
                              RULE_PATH);
    case 'B':
        edit_text_item(prog, "\nName of PRM File [%s]\n: ", c.prm_file, sizeof c.prm_file,
                       RULE_FILE_NAME, ".PRM");
        read_prm(prog);
        return;
    case 'C':
        return edit_text_item(prog, "\nName of User Database [%s]\n: ", c.user_file,
                              sizeof c.user_file, RULE_FILE_NAME, ".DAT");
    case 'D':
        return edit_text_item(prog, "\nName of Save File [%s]\n: ", c.save_file, sizeof c.save_file,
                              RULE_FILE_NAME, ".SAV");
    case 'E':
        return edit_text_item(prog, "\nName of Indexing Program [%s]\n: ", c.index_program,
                              sizeof c.index_program, RULE_FILE_NAME, ".EXE");
    case 'F':
        return edit_text_item(prog, "\nUser Database Path [%s]\n: ", c.user_path,
                              sizeof c.user_path, RULE_PATH);
    case 'G':
        return edit_text_item(prog, "\nOpus Status (STATUS_dir) Path [%s]\n: ", c.status_path,
                              sizeof c.status_path, RULE_PATH);
    case 'H':
        return edit_text_item(prog, "\nPath for Index Program [%s]\n: ", c.index_path,
                              sizeof c.index_path, RULE_PATH);
    case 'I':
        return edit_text_item(prog, "\nTime Zone Setting [%s]\n: ", c.time_zone, sizeof c.time_zone,
                              RULE_UPPER);
    case 'J':
        con_printf(prog, "\nSeconds of Inactivity before exiting (30-64800) (0 = OFF) [%u]\n: ",
                   static_cast<unsigned>(c.inactivity_seconds));
        return edit_number_item(prog, c.inactivity_seconds, 30, 64800, true);
    case 'K':
        return edit_video_item(prog);
    case 'L':
        return edit_yes_no_item(prog, "\nConvert IBM Graphics to ASCII characters? [Yes/No] [%s]: ",
                                OPT_CONVERT_GRAPHICS);
    case 'M':
        return edit_yes_no_item(
            prog,
            "\nAutomatically save options when exiting program? [Yes/No] [%s]: ", OPT_AUTO_SAVE);
    case 'N':
        return edit_yes_no_item(
            prog, "\nAsk for confirmation when exiting program? [Yes/No] [%s]: ", OPT_CONFIRM_EXIT);
    case 'O':
        return edit_hide_item(prog);
    case 'P':
        return edit_method_item(prog);
    default:
        con_printf(prog, "\nTimeSlice Frequency Count (1-500) [%u]\n: ",
                   static_cast<unsigned>(c.timeslice_frequency));
        return edit_number_item(prog, c.timeslice_frequency, 1, 500, false);
    }
}

// Ends the run when no terminal can answer the dialog (a first start from cron, say): it
// would wait for keys that never come.
static void require_terminal(Program &prog) {
    std::string unusable = keys_available(prog) ? screen_unusable(prog) : "";
    if (keys_available(prog) && unusable.empty()) return;
    bool exists = find_config_file(prog);
    if (unusable.empty())
        con_glyph_printf(prog,
                         "\nThe installation dialog of %s needs a terminal: standard input and "
                         "output must both be one.\n",
                         prog.frame.program_name);
    else
        con_glyph_printf(prog, "\nThe installation dialog of %s needs %s.\n",
                         prog.frame.program_name, unusable.c_str());
    if (!exists)
        con_glyph_printf(prog,
                         "  No %s found (nor in the current folder or on the PATH).\n"
                         "  Start %s once at a terminal to create it.\n",
                         config_file_path(prog).c_str(), prog.frame.program_name);
    throw ProgramExit{1};
}

// Creates the settings file in program_dir, with the header image, when it exists nowhere;
// ends the run when it cannot be created (6) or written (7).
static void create_config_file(Program &prog) {
    if (find_config_file(prog)) return;
    std::string path = config_file_path(prog);
    int fd = dos_open(path, DOS_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_BINARY | DOS_DENY_ALL,
                      DOS_PERM_READ | DOS_PERM_WRITE);
    if (fd < 0) fatal_exit(prog, EXIT_INI_CREATE);
    if (dos_write(fd, prog.config.header_image, CONFIG_HEADER_SIZE) != CONFIG_HEADER_SIZE) {
        dos_close(fd);
        fatal_exit(prog, EXIT_INI_WRITE);
    }
    if (dos_close(fd) != 0) fatal_exit(prog, EXIT_INI_WRITE);
    release_time_slice(prog, 0);
}

int install_dialog(Program &prog) {
    require_terminal(prog);
    create_config_file(prog);
    for (;;) {
        clear_screen(prog);
        print_title(prog);
        print_items(prog);
        con_printf(prog, "\nChange which item? [A-Q, <cr> = Accept]: ");
        int key = read_choice(prog, "ABCDEFGHIJKLMNOPQ");
        if (key == KEY_ESC) {
            con_printf(prog, "\n");
            leave_dialog(prog);
        }
        if (key == KEY_ENTER) {
            con_printf(prog, "\n");
            int result = save_config(prog, true);
            con_printf(prog, "\n");
            return result;
        }
        con_printf(prog, "%c\n", key);
        release_time_slice(prog, 0);
        clear_screen(prog);
        print_title(prog);
        if (output_method(prog) == OUTPUT_DOS)
            con_printf(prog, "\nPress ENTER to Accept Value in []'s.");
        edit_item(prog, key);
    }
}
