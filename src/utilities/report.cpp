// Report: the dialog, the output to a printer port, a file or the screen, and the pages.
#include "utilities/report.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_image.h"
#include "console/screen_output.h"
#include "platform/block_writer.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/record_store.h"
#include "utilities/report_lines.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t TAG_BIT = 0x01;
constexpr char FORM_FEED = 0x0C;
constexpr int PAGE_6_LPI = 56;
constexpr int PAGE_8_LPI = 76;
constexpr int COUNTED_PAGE = 20;          // the line counter counts above this page length
constexpr size_t OUTPUT_BUFFER = 1 << 20; // printer and file output is written in such blocks

enum ReportTarget { TARGET_PRINTER, TARGET_FILE, TARGET_SCREEN };

// The answers of the dialog.
struct ReportSettings {
    ReportTarget target = TARGET_SCREEN;
    char name[64] = {};  // "LPT1".."LPT3" or the file's name
    std::string path;    // the file's Linux path, as the dialog found it
    int page_length = 0; // 0: a file without pages
    bool blank_line = false;
    uint32_t first = 1; // range of records
    uint32_t last = 0;
    ReportLayout layout;
};

// The open output and the run's counters.
struct ReportRun {
    ReportSettings *settings = nullptr;
    int handle = -1; // printer or file; -1 for the screen
    // Printer and file text not yet written: pending_size bytes, with room for one more
    // record's lines past OUTPUT_BUFFER (the buffer is written once it holds that much).
    std::vector<char> pending = std::vector<char>(OUTPUT_BUFFER + REPORT_LINES_MAX);
    size_t pending_size = 0;
    BlockWriter writer;  // writes the full blocks while the next one fills
    bool failed = false; // a write failed: nothing more is written
    int page = 0;
    int line = 0;
    int group_count = 1;
    int progress_step = 1;
    int progress_shown = -1;
    uint32_t progress_next = 0; // the first record number at which the percentage changes
    uint32_t unchecked = 0;     // records listed since the keyboard was last looked at
    int64_t now = 0;
    char date[40] = {};
    DateTextCache dates;           // the first-call dates of the records listed
    std::string lines;             // the lines of one record, kept for its capacity
    std::vector<size_t> line_ends; // where each of them ends
    std::string header_date;       // the page header's first lines, made for the first page
    std::string header_rest;       // the page header from its title on, made for the first page
};

// Waits for a key of choices (upper case, '\r' for Enter, '\b' for Backspace) or Esc; every
// other key, an extended one with its scan code included, is ignored.
int report_key(Program &prog, const char *choices) {
    for (;;) {
        int key = get_key(prog);
        if (key == 0) {
            get_key_raw(prog);
            continue;
        }
        if (key == KEY_ESC || std::strchr(choices, key)) return key;
    }
}

// A question on the cleared status line.
void ask(Program &prog, const char *question) {
    clear_status_line(prog);
    con_printf(prog, "%s", question);
}

// The lines-per-inch question: the page length, or 0 after Esc.
int ask_lines_per_inch(Program &prog) {
    ask(prog, "Lines Per Inch (Verticle) [6/8]: [6] ");
    int key = report_key(prog, "68\r");
    if (key == KEY_ESC) return 0;
    return key == '8' ? PAGE_8_LPI : PAGE_6_LPI;
}

// The part of a file name after its folder and drive; a Linux path's '/' ends a folder too.
std::string last_part(const std::string &name) {
    size_t cut = name.find_last_of("\\/");
    if (cut == std::string::npos) cut = name.find_last_of(':');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool same_name(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The message for a file name that names the database or a device, or null when it is free.
const char *refused_name(Program &prog, const std::string &name) {
    std::string part = last_part(name);
    std::string database = field_text(prog.config.user_file);
    // By name, and by the file itself: a link or a second name of the database is the database.
    std::string database_path = std::string(field_text(prog.config.user_path)) + database;
    if (same_name(part, database.c_str()) || dos_same_file(name, database_path))
        return "Filename Matches Database Name!  Not Allowed! ";
    if (same_name(part, "LPT1") || same_name(part, "LPT2") || same_name(part, "LPT3"))
        return "Please Use 'Printer' Option Instead. ";
    if (same_name(part, "CON")) return "Please Use 'Screen' Option Instead. ";
    return nullptr;
}

// 1 when an existing file may be overwritten, 0 to ask for another name, -1 after Esc.
int confirm_overwrite(Program &prog, const char *name) {
    clear_status_line(prog);
    con_printf(prog, "%s Already Exist!  Overwrite? [y,N] ", name);
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog);
    if (key == KEY_ESC) return -1;
    return key == 'Y' ? 1 : 0;
}

// Whether a new file can be made at the Linux path: it is created, closed and deleted again.
bool can_create(const std::string &path) {
    int fd = dos_open(path, DOS_EXACT_PATH | DOS_BINARY | DOS_WRITE | DOS_CREATE | DOS_DENY_ALL,
                      DOS_PERM_READ | DOS_PERM_WRITE | DOS_PERM_PRIVATE);
    if (fd < 0) return false;
    dos_close(fd);
    dos_delete_exact(path);
    return true;
}

// Asks for the file's name until one is accepted; false when the report ends. The name is
// looked up once (a folder without the name is searched for it in every case), and the file
// is made and opened at the path found.
bool ask_file_name(Program &prog, ReportSettings &s) {
    for (;;) {
        ask(prog, "Enter Name of File: ");
        char name[64] = {};
        int r = edit_line(prog, cursor_column(prog), cursor_row(prog), name, sizeof name, 0);
        unsigned char first = static_cast<unsigned char>(name[0]);
        if (r == -1 || first < 32 || first > 127) return false;
        upper_case(name);
        if (const char *refusal = refused_name(prog, name)) {
            clear_status_line(prog);
            con_printf(prog, "%s", refusal);
            pause_ms(prog, 2000);
            continue;
        }
        MappedPath mapped = map_dos_path(name);
        if (mapped.ok && dos_exists_exact(mapped.path)) {
            int answer = confirm_overwrite(prog, name);
            if (answer < 0) return false;
            if (answer == 0) continue;
        } else if (!mapped.ok || !can_create(mapped.path)) {
            clear_status_line(prog);
            con_printf(prog, " Can't Create [%s]! ", name);
            pause_ms(prog, 1000);
            continue;
        }
        std::memcpy(s.name, name, sizeof s.name);
        s.path = mapped.path;
        return true;
    }
}

// Dialog steps 1 to 5: where the report goes, its pages and blank lines. False on Esc.
bool ask_target(Program &prog, ReportSettings &s) {
    ask(prog, "Send Report to Where? [Printer/File/Screen]: ");
    int key = report_key(prog, "PFS");
    if (key == KEY_ESC) return false;
    if (key == 'S') {
        s.target = TARGET_SCREEN;
        s.page_length = screen_rows(prog) - 1;
        return true;
    }
    if (key == 'P') {
        s.target = TARGET_PRINTER;
        ask(prog, "Output to with printer port? [LPT1/LPT2/LPT3] [1]: ");
        int port = report_key(prog, "123\r");
        if (port == KEY_ESC) return false;
        std::snprintf(s.name, sizeof s.name, "LPT%c", port == KEY_ENTER ? '1' : port);
        if ((s.page_length = ask_lines_per_inch(prog)) == 0) return false;
    } else {
        s.target = TARGET_FILE;
        if (!ask_file_name(prog, s)) return false;
        ask(prog, "Format File for Printing? [Y,n] ");
        int answer = ask_yes_no(prog);
        if (answer == KEY_ESC) return false;
        if (answer == 'N')
            s.page_length = 0;
        else if ((s.page_length = ask_lines_per_inch(prog)) == 0)
            return false;
    }
    ask(prog, "Place Blank Line Between Each Record? [Y,n] ");
    int answer = ask_yes_no(prog);
    if (answer == KEY_ESC) return false;
    s.blank_line = answer != 'N';
    return true;
}

// Dialog steps 6 and 7: the width and the detail groups. False on Esc.
bool ask_layout(Program &prog, ReportSettings &s) {
    ReportLayout &l = s.layout;
    l.width = 80;
    if (s.target != TARGET_SCREEN || screen_columns(prog) > 80) {
        clear_status_line(prog);
        con_printf(prog, "Report Width? [Normal(80)/Wide(132)] [%c] ", 'N');
        int key = report_key(prog, "NW\r");
        if (key == KEY_ESC) return false;
        if (key == 'W') l.width = 132;
    }
    bool wide = l.width == 132;
    clear_status_line(prog);
    con_printf(prog, "Include Which Detail Groups? [1,2,3%s", wide ? "] " : ",4] ");
    con_printf(prog, "[%u] ", 1u);
    char typed[4] = {};
    int count = 0;
    for (;;) {
        int key = report_key(prog, wide ? "123\r\b" : "1234\r\b");
        if (key == KEY_ESC) return false;
        if (key == KEY_ENTER) break;
        if (key == KEY_BACKSPACE) {
            if (count > 0) {
                typed[--count] = 0;
                con_printf(prog, "\b\b  \b\b");
            }
        } else if (!std::memchr(typed, key, static_cast<size_t>(count))) {
            typed[count++] = static_cast<char>(key);
            con_printf(prog, "%c ", key);
        }
    }
    l.groups = REPORT_GROUP_1;
    for (int i = 0; i < count; i++)
        l.groups |= 1u << (typed[i] - '1');
    return true;
}

// True when at least one record carries the tag bit.
bool any_tagged(const Program &prog) {
    const std::vector<uint8_t> &tags = prog.editor.tag_table;
    for (uint32_t n = 1; n <= prog.store.record_count && n <= tags.size(); n++)
        if (tags[n - 1] & TAG_BIT) return true;
    return false;
}

// Sets or clears tagged_only.
void set_tagged_only(Program &prog, bool on) {
    uint16_t &flags = prog.frame.run_flags;
    flags = static_cast<uint16_t>(on ? flags | RUN_TAGGED_ONLY : flags & ~RUN_TAGGED_ONLY);
}

// Dialog steps 8 and 9: tagged records or a range. False when the report ends.
bool ask_records(Program &prog, ReportSettings &s) {
    uint32_t count = prog.store.record_count;
    s.first = 1;
    s.last = count;
    if (any_tagged(prog)) {
        ask(prog, "Output ONLY Tagged Records? [y,N] ");
        int answer = ask_yes_no(prog);
        if (answer == KEY_ESC) return false;
        if (answer == 'Y') {
            set_tagged_only(prog, true);
            return true;
        }
    }
    ask(prog, "Include ONLY a Specific Range of Records? [y,N] ");
    int answer = ask_yes_no(prog);
    if (answer == KEY_ESC) return false;
    if (answer != 'Y') return true;
    clear_status_line(prog);
    con_printf(prog, "Starting Record [%u]: ", 1u);
    int start = read_number(prog);
    if (start == -1) return false;
    if (start != -2) s.first = static_cast<uint32_t>(start);
    if (s.first == 0 || s.first >= count) return false;
    con_printf(prog, "  Ending Record [%u]: ", count);
    int end = read_number(prog);
    if (end == -1) return false;
    if (end != -2) s.last = static_cast<uint32_t>(end);
    return s.last <= count && s.last >= s.first;
}

// The exclude privilege of a key of the exclude question.
uint8_t exclude_privilege(int key) {
    static const struct {
        char key;
        uint8_t privilege;
    } KEYS[] = {{'S', 0xD0}, {'A', 0xB0}, {'C', 0xA0}, {'E', 0x90}, {'F', 0x80},
                {'P', 0x70}, {'W', 0x60}, {'N', 0x50}, {'L', 0x40}};
    for (const auto &k : KEYS)
        if (k.key == key) return k.privilege;
    return 0xE0;
}

// Reads one key of the exclude question: 0 for an extended key.
int exclude_key(Program &prog) {
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog);
    return key;
}

// True when the board keeps its passwords encrypted: there are none to print then.
bool passwords_encrypted(const Program &prog) {
    uint16_t bits = prog.config.option_flags | prog.frame.prm_option_bits;
    return (bits & OPT_ENCRYPTED_PASSWORDS) != 0;
}

// Dialog steps 10 and 11: passwords and the order of the names. False on Esc.
bool ask_names(Program &prog, ReportSettings &s) {
    ReportLayout &l = s.layout;
    if (report_has_password_column(l) && !passwords_encrypted(prog)) {
        ask(prog, "Include Users' Password in Report? [y,N] ");
        int answer = ask_yes_no(prog);
        if (answer == KEY_ESC) return false;
        if (answer == 'Y') {
            l.passwords = true;
            ask(prog,
                "Exclude Passwords for What Privilege Level and Higher? [?=list/SPACE=None] ");
            int key = exclude_key(prog);
            if (key == '?') {
                ask(prog, "Exclude: [Sysop/AsstOp/Clerk/Extra/Favor/Priv/Worth/Norm/Limit/"
                          "SPACE=None] ");
                key = exclude_key(prog);
            }
            if (key == KEY_ESC) return false;
            l.exclude_priv = exclude_privilege(key);
            if (key >= ' ' && key < 0x7F) con_printf(prog, "%c", key);
        }
    }
    ask(prog, "Display Users' Last Name [F]irst or [L]ast? [L] ");
    int key = report_key(prog, "FL\r");
    if (key == KEY_ESC) return false;
    l.last_name_first = key == 'F';
    l.alias_mode = (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
    return true;
}

// The whole dialog; false when the report ends without output.
bool report_dialog(Program &prog, ReportSettings &s) {
    set_tagged_only(prog, false);
    if (!ask_target(prog, s) || !ask_layout(prog, s) || !ask_records(prog, s) ||
        !ask_names(prog, s))
        return false;
    // The screen is not asked: a record of several lines is set off by a blank line, a record
    // of one line stays a row of one table.
    if (s.target == TARGET_SCREEN) s.blank_line = std::popcount(s.layout.groups) > 1;
    return true;
}

// A failed write to the printer or the file, reported once.
void write_failed(Program &prog, ReportRun &run) {
    if (run.failed) return;
    run.failed = true;
    fatal_exit(prog, WARN_PRINT);
}

// Hands what is pending to the writer of the printer or the file. A failure comes to light
// here or at the end (finish_writes), a block later than it happened.
void write_pending(Program &prog, ReportRun &run) {
    if (run.failed || run.pending_size == 0) return;
    if (!block_writer_put(run.writer, run.pending, run.pending_size)) write_failed(prog, run);
    run.pending_size = 0;
}

// Writes what is pending and waits for every write; false when one failed.
bool finish_writes(Program &prog, ReportRun &run) {
    write_pending(prog, run);
    if (!block_writer_finish(run.writer)) write_failed(prog, run);
    return !run.failed;
}

// Adds bytes to what is pending, writing it out when it is full.
void add_pending(Program &prog, ReportRun &run, const char *text, size_t size) {
    while (size > 0 && !run.failed) {
        size_t room = run.pending.size() - run.pending_size;
        size_t n = size < room ? size : room;
        std::memcpy(run.pending.data() + run.pending_size, text, n);
        run.pending_size += n;
        text += n;
        size -= n;
        if (run.pending_size >= OUTPUT_BUFFER) write_pending(prog, run);
    }
}

// Each character replaced by its graphics_table entry.
void translate_graphics(char *text, size_t size) {
    for (size_t i = 0; i < size; i++)
        text[i] = static_cast<char>(graphics_table[static_cast<uint8_t>(text[i])]);
}

// Sends text to the report's target, through the graphics translation when it is on.
void emit(Program &prog, ReportRun &run, const char *text, size_t size) {
    if (run.failed) return;
    bool convert = (prog.config.option_flags & OPT_CONVERT_GRAPHICS) != 0;
    if (run.handle < 0) {
        if (!convert) {
            con_write(prog, text, size);
            return;
        }
        std::string translated(text, size);
        translate_graphics(translated.data(), size);
        con_write(prog, translated.data(), size);
        return;
    }
    if (!convert) {
        add_pending(prog, run, text, size);
        return;
    }
    std::string translated(text, size);
    translate_graphics(translated.data(), size);
    add_pending(prog, run, translated.data(), size);
}

void emit(Program &prog, ReportRun &run, const std::string &text) {
    emit(prog, run, text.data(), text.size());
}

// Sends a record's lines. On the screen the fields are the users' own text: each byte shows as
// its glyph, so a name holding ESC or CR cannot move the cursor or clear the screen; only the
// CR LF that ends each line acts. Printer and file get the bytes as they are.
void emit_record_lines(Program &prog, ReportRun &run, const std::string &lines,
                       const std::vector<size_t> &line_ends) {
    if (run.handle >= 0) {
        emit(prog, run, lines);
        return;
    }
    std::string text = lines;
    if (prog.config.option_flags & OPT_CONVERT_GRAPHICS)
        for (char &c : text)
            c = static_cast<char>(graphics_table[static_cast<uint8_t>(c)]);
    size_t start = 0;
    for (size_t end : line_ends) {
        con_glyphs(prog, text.data() + start, end - 2 - start);
        con_write(prog, "\r\n", 2);
        start = end;
    }
}

// Adds n to the line counter when the page length lets it count.
void count_lines(ReportRun &run, int n) {
    if (run.settings->page_length > COUNTED_PAGE) run.line += n;
}

// The page header: date, page number, title and the column headings. A report to a file
// has a page every few records: what is the same on every page is made once.
void page_header(Program &prog, ReportRun &run) {
    const ReportSettings &s = *run.settings;
    bool wide = s.layout.width == 132;
    if (run.header_date.empty()) {
        run.header_date = "\r\n";
        run.header_date += run.date;
    }
    emit(prog, run, run.header_date);
    count_lines(run, 2);
    bool numbered = s.target == TARGET_PRINTER || (s.target == TARGET_FILE && s.page_length > 0);
    if (numbered) {
        // "Page - %d\r\n\r\n" after the blanks that centre it
        char text[80];
        size_t n = wide ? 41 : 17;
        std::memset(text, ' ', n);
        std::memcpy(text + n, "Page - ", 7);
        n += 7;
        n = static_cast<size_t>(std::to_chars(text + n, text + sizeof text - 4, run.page).ptr -
                                text);
        std::memcpy(text + n, "\r\n\r\n", 4);
        emit(prog, run, text, n + 4);
    } else {
        emit(prog, run, "\r\n\r\n", 4);
    }
    count_lines(run, 2);
    // The title, its underline and the headings.
    std::string &lines = run.header_rest;
    if (lines.empty()) {
        const char *centre =
            wide ? "                                              " : "                      ";
        lines = centre;
        lines += "Quillmarsh User Report for Opus\r\n";
        lines += centre;
        lines +=
            "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF "
            "\xDF\xDF\xDF \xDF\xDF\xDF\xDF\r\n\r\n";
        append_column_headings(lines, s.layout);
    }
    emit(prog, run, lines);
    count_lines(run, 3 + run.group_count + 1);
}

// Shows the progress before a record is listed (printer and file only).
void show_progress(Program &prog, ReportRun &run, uint32_t n) {
    if (run.settings->target == TARGET_SCREEN) return;
    uint32_t count = prog.store.record_count;
    if (count == 0 || n < run.progress_next) return;
    uint32_t left = count - (n < count ? n : count);
    int v = static_cast<int>(uint64_t{left} * 100 / count);
    // v stays until count - n < ceil(v * count / 100): no division for the records until then.
    uint32_t stays = static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(v)} * count + 99) / 100);
    run.progress_next = count - stays + 1;
    if (v / run.progress_step == run.progress_shown) return;
    run.progress_shown = v / run.progress_step;
    con_progress(prog, 100 - v);
}

// The next record from n on that the report lists, or 0 when none is left in the range.
uint32_t next_listed(Program &prog, const ReportSettings &s, uint32_t n) {
    if (!(prog.frame.run_flags & RUN_TAGGED_ONLY)) return n <= s.last ? n : 0;
    const std::vector<uint8_t> &tags = prog.editor.tag_table;
    for (; n <= s.last; n++)
        if (n <= tags.size() && (tags[n - 1] & TAG_BIT)) return n;
    return 0;
}

// Outcome of listing.
enum ListResult { LISTED, LIST_END, LIST_ABORT };

// A key waiting asks whether to abort or pause: true to stop.
bool abort_requested(Program &prog) {
    return key_waiting(prog) && check_abort(prog) == -1;
}

// Records listed to a printer or file between two looks at the keyboard: a look can cost a
// read from the terminal, and 64 records take well under a millisecond.
constexpr uint32_t RECORDS_PER_KEY_CHECK = 64;

// Lists the record at `at` or the next one the report lists; at moves past it.
ListResult list_record(Program &prog, ReportRun &run, RecordReadAhead &ahead, uint32_t &at) {
    const ReportSettings &s = *run.settings;
    bool look = s.target == TARGET_SCREEN || ++run.unchecked >= RECORDS_PER_KEY_CHECK;
    if (look) {
        run.unchecked = 0;
        if (abort_requested(prog)) return LIST_ABORT;
    }
    uint32_t n = next_listed(prog, s, at);
    if (n == 0) {
        at = s.last + 1;
        return LIST_END;
    }
    at = n;
    StoreState &store = prog.store;
    store.current_record = static_cast<uint16_t>(n);
    // The record is listed where the block holds it: of its fix-ups only the two-digit birth
    // year touches a listed value, and only its last two digits are printed. A record that
    // cannot be read leaves record_buffer as read_record does.
    const UserRecord *record =
        peek_record_ahead(prog, ahead, store.db_handle, static_cast<uint16_t>(n));
    show_progress(prog, run, n);
    const UserRecord &listed = record ? *record : store.record_buffer;
    bool convert = (prog.config.option_flags & OPT_CONVERT_GRAPHICS) != 0;
    if (run.handle >= 0 && !convert && !run.failed) {
        // Straight into the output's buffer, which always has room for one record.
        run.pending_size += write_record_lines(run.pending.data() + run.pending_size, s.layout, n,
                                               listed, run.now, &run.dates);
        if (run.pending_size >= OUTPUT_BUFFER) write_pending(prog, run);
    } else {
        run.lines.clear();
        run.line_ends.clear();
        append_record_lines(run.lines, s.layout, n, listed, run.now, &run.line_ends, &run.dates);
        emit_record_lines(prog, run, run.lines, run.line_ends);
    }
    count_lines(run, run.group_count);
    if (s.blank_line && run.line <= s.page_length) {
        emit(prog, run, "\r\n", 2);
        count_lines(run, 1);
    }
    at = n + 1;
    return LISTED;
}

// The More? prompt of the screen: false when the listing ends there.
bool more_wanted(Program &prog) {
    con_printf(prog, "--> More? [Y,n] ");
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog);
    return key != KEY_ESC && key != 'N';
}

// Starts a later screen page on the last screen row, over the More? prompt.
void next_screen_page(Program &prog, ReportRun &run) {
    goto_cell(prog, 1, screen_rows(prog));
    if (dos_ansi_output(prog)) con_printf(prog, "\x1b[K");
    clear_to_line_end(prog);
    run.line = run.group_count;
}

// The pages of the report; false after an abort.
bool write_pages(Program &prog, ReportRun &run) {
    const ReportSettings &s = *run.settings;
    RecordReadAhead ahead;
    uint32_t at = s.first;
    bool first_page = true;
    while (at <= s.last && !run.failed) {
        if (abort_requested(prog)) return false;
        run.line = 0;
        if (s.target != TARGET_SCREEN || first_page) {
            run.page++;
            page_header(prog, run);
        } else {
            next_screen_page(prog, run);
        }
        first_page = false;
        while (run.line <= s.page_length && at <= s.last && !run.failed) {
            ListResult r = list_record(prog, run, ahead, at);
            if (r == LIST_ABORT) return false;
        }
        bool remain = at <= s.last && next_listed(prog, s, at) != 0;
        if (!remain) break;
        if (run.line < s.page_length) continue;
        if (s.target == TARGET_SCREEN) {
            if (!more_wanted(prog)) break;
        } else {
            char feed[4] = {FORM_FEED, '\r', '\n', 0};
            emit(prog, run, feed, 3);
        }
    }
    return true;
}

// The progress step for the number of records; doubled for a file.
int progress_step(uint32_t count, ReportTarget target) {
    int step = count < 50    ? 8
               : count < 100 ? 6
               : count < 150 ? 4
               : count < 200 ? 3
               : count < 250 ? 2
                             : 1;
    return target == TARGET_FILE ? step * 2 : step;
}

// Opens the printer or the file; -1 after the open routine's message. A report with
// passwords in it is readable by its owner alone.
int open_output(Program &prog, const ReportSettings &s) {
    int permission = DOS_PERM_READ | DOS_PERM_WRITE;
    if (s.layout.passwords) permission |= DOS_PERM_PRIVATE;
    int mode = DOS_BINARY | DOS_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_DENY_ALL;
    // A file opens at the path the dialog found; should that fail, the name is opened as
    // typed, with the retries and the message of the open routine.
    if (s.target == TARGET_FILE && !s.path.empty()) {
        int handle = dos_open(s.path, mode | DOS_EXACT_PATH, permission);
        if (handle >= 0) return handle;
    }
    return open_with_retry(prog, s.name, mode, permission, 2, 0, false);
}

// The status line while printing.
void printing_message(Program &prog, const ReportLayout &l) {
    clear_status_line(prog);
    if (l.passwords)
        con_printf(prog, "Excluding %s Access Passwords%s... ", privilege_name(l.exclude_priv),
                   l.exclude_priv == 0xD0 ? "" : " (and higher)");
    else
        con_printf(prog, "Printing Report... ");
}

// The end of the output: form feeds, closing, the Done message. False when the last writes
// failed (the output is closed then).
bool finish_output(Program &prog, ReportRun &run) {
    const ReportSettings &s = *run.settings;
    if (s.target == TARGET_PRINTER) {
        emit(prog, run, &FORM_FEED, 1);
    } else if (s.target == TARGET_FILE) {
        emit(prog, run, "\r\n", 2);
        if (s.page_length > 0) emit(prog, run, &FORM_FEED, 1);
    }
    if (run.handle >= 0) {
        finish_writes(prog, run);
        if (dos_close(run.handle) != 0 && !run.failed) {
            run.failed = true;
            fatal_exit(prog, WARN_PRINT);
        }
        run.handle = -1;
        if (run.failed) return false;
        clear_status_line(prog);
    }
    con_printf(prog, " Done. ");
    if (s.target == TARGET_SCREEN) {
        con_printf(prog, "Press Any Key...");
        if (get_key(prog) == 0) get_key_raw(prog);
        clear_screen(prog);
    } else {
        pause_ms(prog, 1000);
    }
    return true;
}

// After an abort or a failed write: the file is closed, the printer gets a form feed.
void stop_output(Program &prog, ReportRun &run) {
    if (run.handle < 0) return;
    if (run.settings->target == TARGET_PRINTER) add_pending(prog, run, &FORM_FEED, 1);
    finish_writes(prog, run);
    dos_close(run.handle);
    run.handle = -1;
}

} // namespace

void run_report(Program &prog) {
    ReportSettings s;
    if (!report_dialog(prog, s)) return;
    ReportRun run;
    run.settings = &s;
    if (s.target != TARGET_SCREEN) {
        run.handle = open_output(prog, s);
        if (run.handle < 0) return;
        // A file is written while the next block fills. The printer is written on this
        // thread: while a slow printer command holds the report up, the report waits with it
        // and an abort is asked for between the blocks it takes.
        block_writer_start(run.writer, run.handle, s.target == TARGET_FILE);
    }
    StoreState &store = prog.store;
    uint16_t remembered = store.current_record;
    if (s.target != TARGET_SCREEN) printing_message(prog, s.layout);
    run.group_count = std::popcount(s.layout.groups);
    run.progress_step = progress_step(store.record_count, s.target);
    run.now = clock_now();
    struct tm local = clock_local_time(run.now);
    clock_format(run.date, sizeof run.date, "%B %d, %Y", &local);
    bool complete = write_pages(prog, run);
    // record_buffer holds the last record listed, not the one the editor shows next.
    store.record_dirty = false;
    if (!complete || run.failed) {
        stop_output(prog, run);
        return;
    }
    if (finish_output(prog, run)) store.current_record = remembered;
}
