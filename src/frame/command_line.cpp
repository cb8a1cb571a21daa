/*
 * Turns the arguments into run flags, batch values and configuration fields, then carries out the
 * batch work they ask for. Each argument becomes an OptionText, which the option helpers consume
 * from left to right through its read position. Apart from the installation dialog, which runs at
 * once, parsing only records requests in prog.frame and prog.config. run_batch acts on them later
 * and needs the database open by then.
 */
#include "frame/command_line.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "frame/config_file.h"
#include "frame/install_dialog.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/text_case.h"
#include "program.h"
#include "userdb/index_update.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"
#include "utilities/batch_entry.h"

#include <string>
#include <string_view>

namespace {

// One argument being read: its text after the prefix and a read position that never passes
// its end.
struct OptionText {
    std::string text;
    size_t pos = 0;

    // The character at the read position, or 0 at the end.
    char peek() const { return pos < text.size() ? text[pos] : 0; }
    // Moves one character on, never past the end.
    void skip() { pos += pos < text.size() ? 1 : 0; }
    // At the end peek gives the code 0, not the character '0', so a digit loop stops there by
    // itself.
    bool at_digit() const { return peek() >= '0' && peek() <= '9'; }
};

} // namespace

// The digits at the read position as a number kept to 16 bits (a long read and truncated).
static uint16_t read_digits(OptionText &o) {
    uint16_t value = 0;
    // Stops on the first character that is no digit, so the caller can still test for "+" or ",".
    // A value past 65535 wraps: 70000 becomes 70000 - 65536 = 4464.
    while (o.at_digit()) {
        value = static_cast<uint16_t>(value * 10 + (o.peek() - '0'));
        o.skip();
    }
    return value;
}

// Replaces the video bits of option_flags by bits.
static void set_video_bits(Program &prog, uint16_t bits) {
    // The old bits go first, so of several video options the last one decides.
    prog.config.option_flags =
        static_cast<uint16_t>((prog.config.option_flags & ~OPT_VIDEO_BITS) | bits);
}

// Prints the usage text and ends the run with exit code 1, without the error-level line.
static void usage_exit(Program &prog) {
    con_glyph_printf(
        prog,
        "\nUse as:\n  %s [<opt>] [<opt>] [...]\n\nWhere <opt> is one of the following:\n"
        " /VM force Mono mode       /VC force Color mode  /VA AutoDetect Video\n"
        " /VD force DOS Writes      /VB force BIOS Writes /VX Translate IBM Graphics\n"
        " /Z[E][days] Zap database  /P{priv}[+/-]         /Ud:\\path\\[filename]\n"
        " /I  Install/Reconfigure                         /E[days[+]] Expiration Reset\n"
        " /O{1st}{order},{2nd}{order}[,start,end] Sort    /NS No AutoSave\n\n",
        prog.frame.program_name);
    con_printf(prog, "-> Values in []'s are optional.\n"
                     "   Values in {}'s are the first letter of a selected field.\n\n");
    con_printf(prog, "See documentation for more details.\n");
    throw ProgramExit{1, true};
}

// /Z[E][days]: batch zap, optionally with the expiration check.
static void zap_option(Program &prog, OptionText &o) {
    FrameState &f = prog.frame;
    f.run_flags |= RUN_ZAP_REQUESTED;
    if (o.peek() == 'E') {
        f.run_flags |= RUN_ZAP_CHECK_EXPIRY;
        o.skip();
    }
    if (o.at_digit()) f.zap_days = static_cast<int16_t>(read_digits(o));
    // Fewer than 5 days counts as no day limit: Z3 gives 0, Z30 stays 30. Digits from 32768 to
    // 65535 turn negative in the int16_t and end as 0 too.
    if (f.zap_days < 5) f.zap_days = 0;
}

// /E[+][days][+]: batch expiration reset.
static void expire_option(Program &prog, OptionText &o) {
    FrameState &f = prog.frame;
    f.run_flags |= RUN_EXPIRE_REQUESTED;
    f.expire_days = 0;
    // The plus may stand before or after the number: E+30 and E30+ both set the flag and 30 days.
    if (o.peek() == '+') {
        f.run_flags |= RUN_EXPIRE_PLUS;
        o.skip();
    }
    if (o.at_digit()) {
        f.expire_days = static_cast<int16_t>(read_digits(o));
        if (o.peek() == '+') f.run_flags |= RUN_EXPIRE_PLUS;
    }
    if (f.expire_days < 5) f.expire_days = 0;
}

// /P{priv}[+|-]: privilege filter of the zap and the expiration reset.
static void privilege_option(Program &prog, OptionText &o) {
    FrameState &f = prog.frame;
    char key = o.peek();
    f.priv_filter = 0;
    // key is 0 when nothing follows the P; the test keeps that from matching a table entry.
    for (const PrivilegeEntry &p : PRIVILEGE_TABLE)
        if (key != 0 && p.key == key) f.priv_filter = p.code;
    o.skip();
    // A repeated option must not leave two of these bits set, so all three are cleared before one
    // is chosen.
    f.run_flags &=
        static_cast<uint16_t>(~(RUN_PRIV_ONLY | RUN_PRIV_AND_ABOVE | RUN_PRIV_AND_BELOW));
    if (o.peek() == '+')
        f.run_flags |= RUN_PRIV_AND_ABOVE;
    else if (o.peek() == '-')
        f.run_flags |= RUN_PRIV_AND_BELOW;
    else
        f.run_flags |= RUN_PRIV_ONLY;
}

// The sort key named at the read position (0 for a letter outside the table).
static uint16_t read_sort_key(OptionText &o) {
    char letter = o.peek();
    o.skip();
    bool first = false;
    // Only N and A take a second letter. F sets first; L is consumed but changes nothing, so NL
    // and N name the same key.
    if (letter == 'N' || letter == 'A') {
        first = o.peek() == 'F';
        if (o.peek() == 'F' || o.peek() == 'L') o.skip();
    }
    return sort_key_of_letter(letter, first);
}

// The direction bit of the order character at the read position: "+" or "A" ascending, any
// other character descending; "," and the end are no order character (descending).
static uint16_t read_sort_order(OptionText &o) {
    char c = o.peek();
    // The comma is left unread because sort_option needs it as the separator before the next part.
    if (c == 0 || c == ',') return SORT_DESCENDING;
    o.skip();
    return (c == '+' || c == 'A') ? 0 : SORT_DESCENDING;
}

// /O{1st}{order},{2nd}{order}[,start,end]: batch sort.
static void sort_option(Program &prog, OptionText &o) {
    FrameState &f = prog.frame;
    f.run_flags |= RUN_SORT_REQUESTED;
    // Without a range the sort starts at record 2; the end of 0 is replaced by record_count in
    // run_batch.
    f.sort_start = 2;
    f.sort_end = 0;
    f.sort_primary = 0;
    f.sort_secondary = 0;
    // A bare O, or one followed directly by a comma, sorts by privilege, descending.
    if (o.peek() == 0 || o.peek() == ',') {
        f.sort_primary = SORT_DESCENDING | SORT_PRIVILEGE;
    } else {
        f.sort_primary = read_sort_key(o);
        f.sort_primary |= read_sort_order(o);
    }
    if (o.peek() == ',') o.skip();
    // A second comma here means no secondary key: ON+,,5,90 sorts by N ascending over records 5 to
    // 90.
    if (o.peek() != ',') {
        f.sort_secondary = read_sort_key(o);
        // The direction bit is masked out, since N+ and N- are still the same key. A match drops
        // the sort request, but the rest of the argument and the later ones are still read.
        if ((f.sort_primary & ~SORT_DESCENDING) == (f.sort_secondary & ~SORT_DESCENDING)) {
            con_printf(prog, "\n");
            con_printf(prog, "Primary and Secondary Sort Keys CANNOT Match! ");
            f.run_flags &= static_cast<uint16_t>(~RUN_SORT_REQUESTED);
        }
        // The direction bit is added only to a real key; otherwise 0, which means none, would
        // become non-zero.
        if (f.sort_secondary != 0) f.sort_secondary |= read_sort_order(o);
    }
    if (o.peek() == ',') o.skip();
    if (o.at_digit()) {
        f.sort_start = read_digits(o);
        // Steps over the one separator between start and end. With no end given, sort_end stays 0.
        o.skip();
        if (o.at_digit()) f.sort_end = read_digits(o);
    }
    if (f.sort_start == 0 || f.sort_primary == 0)
        f.run_flags &= static_cast<uint16_t>(~RUN_SORT_REQUESTED);
}

// /Ud:\path\[filename]: the user database to edit.
static void user_option(Program &prog, OptionText &o) {
    ConfigRecord &c = prog.config;
    std::string text = o.text.substr(o.pos);
    size_t sep = text.find_last_of("\\/");
    if (sep == std::string::npos) sep = text.find_last_of(':');
    // The configured values are the starting point, so a part the argument leaves out is kept.
    std::string path(field_text(c.user_path, sizeof c.user_path));
    std::string file(field_text(c.user_file, sizeof c.user_file));
    if (sep != std::string::npos) {
        if (sep + 1 < text.size() && text[sep + 1] >= 'A' && text[sep + 1] <= 'Z')
            file = text.substr(sep + 1);
        path = text.substr(0, sep + 1);
    } else {
        file = text;
        // A bare name that exists as given is used without a path; otherwise the configured path
        // stays in front of it.
        if (dos_exists(file)) path.clear();
    }
    set_field_text(c.user_path, sizeof c.user_path, path);
    set_field_text(c.user_file, sizeof c.user_file, file);
    // A text as long as the field is already too long, because the closing null needs a byte.
    if (path.size() >= sizeof c.user_path || file.size() >= sizeof c.user_file)
        con_glyph_printf(prog, "\n/U Value Too Long, Cut To: %s%s\n", c.user_path, c.user_file);
    prog.frame.run_flags |= RUN_USER_FILE_GIVEN;
}

// Handles one argument, already upper-cased and without its prefix.
static void parse_option(Program &prog, OptionText &o) {
    std::string_view s(o.text);
    // With an empty argument this lies past the end, which peek and skip tolerate; no option
    // matches and the usage text follows.
    o.pos = 1; // the letter options read on from here
    if (s.starts_with("VC")) {
        set_video_bits(prog, OPT_VIDEO_FORCED | OPT_VIDEO_COLOR);
    } else if (s.starts_with("VM")) {
        set_video_bits(prog, OPT_VIDEO_FORCED | OPT_VIDEO_MONO);
    } else if (s.starts_with("VD")) {
        set_video_bits(prog, OPT_VIDEO_FORCED | OPT_VIDEO_DOS);
    } else if (s.starts_with("VB")) {
        set_video_bits(prog, OPT_VIDEO_FORCED | OPT_VIDEO_BIOS);
    } else if (s.starts_with("VA")) {
        // No forced bit means autodetection.
        set_video_bits(prog, 0);
    } else if (s.starts_with("NS")) {
        prog.frame.run_flags |= RUN_NO_AUTOSAVE;
    } else if (s.starts_with("VX")) {
        prog.config.option_flags |= OPT_CONVERT_GRAPHICS;
    } else if (s.starts_with("I")) {
        install_dialog(prog);
    } else if (s.starts_with("Z")) {
        zap_option(prog, o);
    } else if (s.starts_with("E")) {
        expire_option(prog, o);
    } else if (s.starts_with("P")) {
        privilege_option(prog, o);
    } else if (s.starts_with("O")) {
        sort_option(prog, o);
    } else if (s.starts_with("U")) {
        user_option(prog, o);
    } else {
        usage_exit(prog);
    }
}

// locate_config sets run_flags to 0, so it has to run before this or the options recorded there
// are lost.
void parse_command_line(Program &prog, int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        OptionText o;
        o.text = argv[i];
        upper_in_place(o.text);
        // One prefix character at most is removed: /VC, -VC and VC are the same, but --VC ends in
        // the usage text.
        if (!o.text.empty() && (o.text[0] == '-' || o.text[0] == '/')) o.text.erase(0, 1);
        parse_option(prog, o);
    }
}

// The order is fixed whatever the order of the arguments: expirations are reset before a zap can
// check them, and the sort comes last.
void run_batch(Program &prog) {
    FrameState &f = prog.frame;
    if (f.run_flags & RUN_EXPIRE_REQUESTED) {
        con_printf(prog, "\n");
        reset_expirations(prog);
        con_printf(prog, "\n");
    }
    if (f.run_flags & RUN_ZAP_REQUESTED) {
        zap_database(prog);
        con_printf(prog, "\n");
    }
    if (f.run_flags & RUN_SORT_REQUESTED) {
        // Filled in only now, because the record count is not known while the arguments are
        // parsed.
        if (f.sort_end == 0) f.sort_end = prog.store.record_count;
        sort_database(prog);
        con_printf(prog, "\n");
    }
    if (!batch_mode(f)) return;
    // One index update serves all the operations above and comes before the database is closed.
    if (prog.store.index_needed) update_index(prog);
    con_printf(prog, "\n");
    if (!close_database(prog)) fatal_exit(prog, EXIT_WRITE_RECORD);
    if (prog.config.option_flags & OPT_AUTO_SAVE) {
        save_config(prog, true);
        con_printf(prog, "\n");
    }
    throw ProgramExit{0, true};
}
