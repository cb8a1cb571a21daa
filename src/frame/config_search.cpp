/*
 * Tries the possible folders in a fixed order and stores the folder of the first usable hit in
 * program_dir.
 */
#include "frame/config_search.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/settings_file.h"

#include <cstdlib>
#include <string_view>
#include <vector>

// Makes folder (ending in a separator) program_dir when it fits; false otherwise.
static bool set_program_dir(Program &prog, const std::string &folder) {
    // The closing null needs a byte, so the 60-byte field holds at most 59 characters, separator
    // included.
    if (folder.size() >= sizeof prog.frame.program_dir) return false;
    set_field_text(prog.frame.program_dir, sizeof prog.frame.program_dir, folder);
    return true;
}

bool find_config_file(Program &prog) {
    if (dos_exists(config_file_path(prog))) return true;
    std::string name(field_text(prog.frame.program_name, sizeof prog.frame.program_name));
    name += ".INI";
    std::vector<std::string> folders{dos_current_dir()};
    if (const char *path = std::getenv("PATH")) {
        std::string_view rest(path);
        for (;;) {
            size_t colon = rest.find(':');
            // Empty entries are skipped: /a::/b gives /a and /b.
            if (colon != 0 && !rest.empty()) folders.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (std::string folder : folders) {
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        // A hit whose folder is too long does not end the search; the next folder is tried.
        if (dos_exists(folder + name) && set_program_dir(prog, folder)) return true;
    }
    return false;
}
