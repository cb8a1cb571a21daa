#include "frame/config_file.h"
#include "console/screen_output.h"
#include "frame/install_dialog.h"
#include "frame/prm_file.h"
#include "platform/dos_path.h"
#include "program.h"

#include <cstdlib>
#include <string_view>
#include <vector>

int load_config(Program &prog) {
    bool converted = false;
    for (;;) {
        std::string path = config_file_path(prog);
        int result = read_config_file(prog, path, !converted);
        if (result != CONFIG_VERSION_1) return result;
        // The conversion's dialog leaves a version-2 header image when it wrote the new file.
        convert_config_v1(prog, path);
        converted = true;
        check_config_header(prog, path);
    }
}

// Settings of a first run, before the installation dialog.
static void first_run_defaults(Program &prog) {
    ConfigRecord &c = prog.config;
    c.option_flags = OPT_AUTO_SAVE;
    prog.frame.run_flags = 0;
    c.reserved_word = 0;
    c.inactivity_seconds = 0;
    set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
    set_field_text(c.save_file, sizeof c.save_file, "USER.SAV");
    set_field_text(c.index_program, sizeof c.index_program, "USERNDX.EXE");
    const char *tz = std::getenv("TZ");
    set_field_text(c.time_zone, sizeof c.time_zone,
                   std::string_view(tz ? tz : "PST08").substr(0, 8));
}

// The video bits of option_flags.
constexpr uint16_t VIDEO_METHOD_BITS =
    OPT_VIDEO_COLOR | OPT_VIDEO_MONO | OPT_VIDEO_BIOS | OPT_VIDEO_DOS | OPT_VIDEO_DOS_VARIANT;

int locate_config(Program &prog) {
    int result;
    if (find_config_file(prog)) {
        result = load_config(prog);
    } else {
        first_run_defaults(prog);
        result = install_dialog(prog);
        if (result != -1) result = load_config(prog);
    }
    ConfigRecord &c = prog.config;
    if (c.inactivity_seconds < 30) c.inactivity_seconds = 0;
    prog.frame.run_flags = 0;
    if (!(c.option_flags & OPT_VIDEO_FORCED))
        c.option_flags &= static_cast<uint16_t>(~VIDEO_METHOD_BITS);
    else if (!(c.option_flags & VIDEO_METHOD_BITS))
        c.option_flags &= static_cast<uint16_t>(~OPT_VIDEO_FORCED);
    c.option_flags &= static_cast<uint16_t>(~(OPT_ENCRYPTED_PASSWORDS | OPT_ALIAS_MODE));
    if (prog.frame.prm_read) c.option_flags |= prog.frame.prm_option_bits;
    return result;
}

int convert_config_v1(Program &prog, const std::string &path) {
    con_printf(prog, "\nConverting v1 INI file... ");
    read_config_v1(prog, path);
    read_prm(prog);
    // The save's note: the converted settings are written when the dialog is accepted, over
    // the old file, which stays as it is until then.
    if (!(prog.frame.run_flags & RUN_NO_AUTOSAVE)) con_printf(prog, "Saving Options... ");
    return install_dialog(prog);
}
