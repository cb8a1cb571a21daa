#include "editor/help_screens.h"

#include "console/key_input.h"
#include "console/screen_output.h"
#include "platform/memory.h"
#include "program.h"
#include "userdb/record_screen.h"

#include <cstdint>
#include <string>
#include <vector>

RecordScreenView record_screen_view(const Program &prog) {
    RecordScreenView view;
    view.section = prog.editor.current_section;
    const std::vector<uint8_t> &tags = prog.editor.tag_table;
    unsigned index = prog.store.current_record - 1u;
    if (prog.store.current_record != 0 && index < tags.size()) view.tag = tags[index];
    view.search_set = prog.editor.search_field != 0;
    view.has_user_files = prog.frame.has_user_files;
    view.live_database = prog.frame.live_database;
    return view;
}

void fill_editor_record_screen(Program &prog) {
    fill_record_screen(prog, record_screen_view(prog));
}

void show_editor_record_screen(Program &prog) {
    show_record_screen(prog, record_screen_view(prog));
}

namespace {

// Attributes inside the boxes (the interior itself is the frame's 0x1A).
constexpr uint8_t ATTR_DIVIDER = 0x1B;  // the divider and the main help's column headings
constexpr uint8_t ATTR_KEY = 0x1E;      // key names and hot letters
constexpr uint8_t ATTR_HEADING = 0x1F;  // the other headings
constexpr uint8_t ATTR_INTERIOR = 0x1A; // plain text inside a box
constexpr uint8_t ATTR_HIDDEN = 0x10;   // black on blue: the '0' key before any search

constexpr unsigned char DIVIDER = 0xB3;

// One line of the main help: the left and the right entry with their columns.
struct HelpLine {
    uint8_t row;
    uint8_t left_column;
    const char *left;
    uint8_t right_column;
    const char *right; // null: nothing on the right
};

// The main help's entries; one-character keys start a column further so that the
// descriptions line up.
constexpr HelpLine MAIN_HELP_LINES[] = {
    {6, 15, "R    Goto Record #", 41, "SPACE  Select ScrnSect"},
    {7, 15, "@    Tag/Untag Record", 42, "ESC   Quit"},
    {8, 15, "*    Utilities", 42, "INS   Add New User"},
    {9, 14, "+/-   Inc/Dec Record #", 42, "DEL   Toggle User Status"},
    {10, 14, "^H    Pwd Hide Toggle", 41, "HOME   First Record"},
    {11, 14, "^I    Update Index", 42, "END   Last Record"},
    {12, 14, "^N    Next Tagged", 42, "<-    Decrement Record #"},
    {13, 14, "^P    Previous Tagged", 42, "->    Increment Record #"},
    {14, 14, "^->   Next Tagged", 42, "UP    Up 1 ScrnSect"},
    {15, 14, "^<-   Previous Tagged", 41, "DOWN   Down 1 ScrnSect"},
    {16, 14, "^R    Re-Load Record", 42, "F9    DOS Shell"},
    {17, 14, "^S    Save Options", 43, "0    Continue Searching"},
    {18, 14, "^U    UnTag All Records", 0, nullptr},
    {19, 14, "^V    Viewer", 42, "F1    Main Help"},
    {20, 14, "^X    Toggle Graphics", 42, "F2    Utilities Help"},
};

// The utilities help's entries, rows 6 to 15; row 7 takes the save file's name.
constexpr const char *UTILITIES_HELP_LINES[] = {
    "Adduser      :  Add New User to Database",
    "rEstore      :  Restore Records from %s",
    "Find         :  Search for Specific User Information",
    "Global       :  Make Certain Changes to All Records",
    "sOrt         :  Sort Database",
    "Report       :  Generate a User Information Report",
    "User status  :  Change a User's Status",
    "Verify users :  Check for valid user Names and ID's",
    "sWap records :  Swap Two Records with Each Other",
    "Zap database :  Remove/Purge Unwanted Records",
};

// A menu box: title and opening key on its top line, two columns of five entries.
struct MenuBox {
    const char *title;
    int title_column;
    const char *key;
    const char *entries[5][2]; // null: no entry
};

constexpr MenuBox UTILITIES_MENU = {"Utilities",
                                    36,
                                    "*",
                                    {{"Adduser", "rEstore"},
                                     {"Find", "Global"},
                                     {"sOrt", "Report"},
                                     {"User status", "Verify"},
                                     {"sWap records", "Zap"}}};

constexpr MenuBox GLOBAL_MENU = {"Global",
                                 37,
                                 "G",
                                 {{"Credit", "Debit"},
                                  {"sEction", "Keys"},
                                  {"Language", "spOec"},
                                  {"Privilege", "Ratios"},
                                  {"Spann files", nullptr}}};

// Position of a choice's hot letter: its first capital.
int hot_letter_offset(const char *text) {
    for (int i = 0; text[i] != '\0'; i++)
        if (text[i] >= 'A' && text[i] <= 'Z') return i;
    return 0;
}

// Writes a choice and lights its hot letter.
void put_choice(ScreenImage *image, int column, int row, const char *text) {
    image_printf(column, row, image, "%s", text);
    image_paint(column + hot_letter_offset(text), row, ATTR_KEY, 1, image);
}

// A divider line of the box from top to bottom.
void put_divider(ScreenImage *image, int column, int top, int bottom) {
    for (int row = top; row <= bottom; row++) {
        image_printf(column, row, image, "%c", DIVIDER);
        image_paint(column, row, ATTR_DIVIDER, 1, image);
    }
}

// The main help box over the record screen.
void draw_main_help(Program &prog) {
    ScreenImage *image = &prog.screen.work_image;
    const int left = 11, top = 3, right = 69, bottom = 22;
    const int middle = left + (right - left) / 2;
    draw_frame(prog, prog.editor.current_section, left, top, right, bottom, true);
    put_divider(image, middle - 1, top + 1, bottom - 1);
    image_printf(middle - 9, top, image,
                 "Main\xCD"
                 "Help\xCD"
                 "Screen");
    image_printf(right - 4, top, image, "F1");
    image_printf(20, 4, image, "^ = CTRL");
    image_paint(20, 4, ATTR_HEADING, 8, image);
    for (int column : {14, 42}) {
        image_printf(column, 5, image, "Key:  Function:");
        image_paint(column, 5, ATTR_DIVIDER, 15, image);
    }
    for (int row = 6; row <= 21; row++) {
        image_paint(13, row, ATTR_KEY, 5, image);
        image_paint(41, row, ATTR_KEY, 5, image);
    }
    for (const HelpLine &line : MAIN_HELP_LINES) {
        image_printf(line.left_column, line.row, image, "%s", line.left);
        if (line.right) image_printf(line.right_column, line.row, image, "%s", line.right);
    }
    image_paint(15, 9, ATTR_INTERIOR, 1, image);
    if (prog.editor.search_field == 0) image_paint(43, 17, ATTR_HIDDEN, 1, image);
    image_printf(16, bottom, image,
                 "Press\xCD"
                 "ENTER\xCD"
                 "for\xCD"
                 "More,\xCD"
                 "Any\xCD"
                 "Other\xCD"
                 "Key\xCD"
                 "to\xCD"
                 "Exit\xCD"
                 "Help");
}

// The save file's name for the rEstore line, or "Save File" when no usable name is set.
std::string save_file_label(const ConfigRecord &config) {
    const char *name = config.save_file;
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (first <= ' ' || first >= 0x7F) return "Save File"; // blank, control (DEL too) or high
    size_t length = 0;
    while (length < sizeof config.save_file && name[length] != '\0')
        length++;
    return std::string(name, length);
}

// The name of the way time slices are given away, as the utilities help shows it.
const char *multitasker_name(const KeyState &keys) {
    return (keys.multitasker_flags & 0x0C) ? "DPMI [OS/2 or Windows]" : "DOS";
}

// The utilities help box over the record screen.
void draw_utilities_help(Program &prog) {
    ScreenImage *image = &prog.screen.work_image;
    const int left = 12, top = 4, right = 68, bottom = 22;
    const int middle = left + (right - left) / 2 - 1;
    draw_frame(prog, prog.editor.current_section, left, top, right, bottom, true);
    image_printf(middle - 11, top, image,
                 "Utilities\xCD"
                 "Help\xCD"
                 "Screen");
    image_printf(right - 4, top, image, "F2");
    std::string save_file = save_file_label(prog.config);
    for (int i = 0; i < 10; i++) {
        const char *text = UTILITIES_HELP_LINES[i];
        int row = 6 + i;
        if (i == 1)
            image_printf(14, row, image, "rEstore      :  Restore Records from %s",
                         save_file.c_str());
        else
            image_printf(14, row, image, "%s", text);
        image_paint(14 + hot_letter_offset(text), row, ATTR_KEY, 1, image);
    }
    image_printf(14, 17, image, "Available RAM:  %lu bytes",
                 static_cast<unsigned long>(memory_available()));
    image_paint(14, 17, ATTR_HEADING, 13, image);
    image_printf(16, 18, image, "MultiTasker:  %s  Freq=%d", multitasker_name(prog.keys),
                 int{prog.config.timeslice_frequency});
    image_paint(16, 18, ATTR_HEADING, 11, image);
    image_printf(14, 20, image, "NOTE:  ScrnSect 5 will be displayed over ScrnSect 2.");
    image_paint(14, 20, ATTR_HEADING, 5, image);
    image_printf(27, bottom, image,
                 "Press\xCD"
                 "Any\xCD"
                 "Key\xCD"
                 "to\xCD"
                 "Exit\xCD"
                 "Help");
}

// A menu box over the record screen.
void draw_menu_box(Program &prog, const MenuBox &menu) {
    ScreenImage *image = &prog.screen.work_image;
    const int left = 25, top = 7, right = 55, bottom = 15;
    draw_frame(prog, prog.editor.current_section, left, top, right, bottom, true);
    put_divider(image, 40, top + 1, bottom - 1);
    image_printf(menu.title_column, top, image, "%s", menu.title);
    image_printf(53, top, image, "%s", menu.key);
    for (int i = 0; i < 5; i++) {
        if (menu.entries[i][0]) put_choice(image, 27, 9 + i, menu.entries[i][0]);
        if (menu.entries[i][1]) put_choice(image, 42, 9 + i, menu.entries[i][1]);
    }
    image_printf(34, bottom, image,
                 "Select\xCD"
                 "Option");
}

// The record screen of the current record in work_image, ready for a box.
void compose_record_screen(Program &prog) {
    prog.screen.work_image = screen_template;
    fill_editor_record_screen(prog);
}

// The two help screens.
enum HelpPage { MAIN_HELP, UTILITIES_HELP };

// The record screen with one help box.
void compose_help(Program &prog, HelpPage page) {
    compose_record_screen(prog);
    if (page == MAIN_HELP)
        draw_main_help(prog);
    else
        draw_utilities_help(prog);
}

} // namespace

void show_help(Program &prog, int first) {
    HelpPage page = first == SCAN_F2 ? UTILITIES_HELP : MAIN_HELP;
    bool changed = true;
    for (;;) {
        compose_help(prog, page);
        if (changed) present_work_image(prog);
        HelpPage next;
        int key = get_key(prog);
        if (key == '\r') {
            if (page == UTILITIES_HELP) return;
            next = UTILITIES_HELP;
        } else if (key == 0) {
            int scan = get_key(prog);
            if (scan == SCAN_F1)
                next = MAIN_HELP;
            else if (scan == SCAN_F2)
                next = UTILITIES_HELP;
            else
                return;
        } else {
            return;
        }
        changed = next != page;
        page = next;
    }
}

void show_utilities_menu(Program &prog) {
    compose_record_screen(prog);
    draw_menu_box(prog, UTILITIES_MENU);
    present_work_image(prog);
}

void show_global_menu(Program &prog) {
    compose_record_screen(prog);
    draw_menu_box(prog, GLOBAL_MENU);
    present_work_image(prog);
}

void show_dimmed_screen(Program &prog) {
    compose_record_screen(prog);
    draw_frame(prog, prog.editor.current_section, 1, 1, 1, 1, false);
    present_work_image(prog);
}
