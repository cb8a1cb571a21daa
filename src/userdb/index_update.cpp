#include "userdb/index_update.h"

#include "child/child_runner.h"
#include "console/path_note.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/record_store.h"

#include <cstdio>
#include <string>

namespace {

// Starts a message: a new line in batch mode, otherwise the cleared status line.
void start_message(Program &prog) {
    if (batch_mode(prog.frame))
        con_printf(prog, "\n");
    else
        clear_status_line(prog);
}

// The folder of user_path without its trailing separator: everything before the last one
// ('\' or '/'), or the whole text when it has none.
std::string user_folder(const ConfigRecord &config) {
    std::string path(field_text(config.user_path, sizeof(config.user_path)));
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return path;
    if (cut == 0) return "/"; // the root of a Linux path keeps its separator
    return path.substr(0, cut);
}

// Runs the index program with its standard output on the null device; its error output
// still shows. The child's output is redirected in the child alone, so ours never leaves the
// terminal. Returns run_program's result.
int run_quietly(Program &prog, const std::string &program, const std::string &user_file) {
    // The program gets the terminal in its normal modes, as from a shell; its error output
    // stays readable until the next screen, which is drawn afresh over it.
    screen_suspend(prog);
    std::fflush(stdout);
    int result = run_program(program, {program, user_file}, {}, true);
    screen_resume(prog);
    return result;
}

// Goes back to the folder the index update started in; reported when that fails.
void return_to_folder(Program &prog, const std::string &start_dir) {
    if (!start_dir.empty() && dos_change_dir(start_dir) == 0) return;
    start_message(prog);
    con_glyph_printf(prog, "Could NOT Return to %s! ",
                     start_dir.empty() ? "the Starting Folder" : start_dir.c_str());
    pause_ms(prog, 2000);
}

// Reports a result other than 0 and 1 of the index program; folder is where it had to run.
void report_result(Program &prog, const std::string &program, const std::string &folder,
                   int result) {
    if (result >= 0 && result <= 1) return;
    pause_ms(prog, 1000);
    start_message(prog);
    if (result < 0) {
        con_glyph_printf(prog, "Error Calling %s! ", program.c_str());
        if (!note_unmapped_status(prog, program, 2000)) note_unmapped_status(prog, folder, 2000);
    } else {
        con_glyph_printf(
            prog, "%s Returned: %d ",
            std::string(field_text(prog.config.index_program, sizeof(prog.config.index_program)))
                .c_str(),
            result & 0xFF);
    }
    pause_ms(prog, 2000);
}

} // namespace

void update_index(Program &prog) {
    ConfigRecord &config = prog.config;
    StoreState &store = prog.store;
    if (field_unset(config.index_path) || field_unset(config.index_program)) {
        start_message(prog);
        con_printf(prog, "No Index Program! ");
        pause_ms(prog, 1000);
        return;
    }
    std::string program =
        std::string(field_text(config.index_path, sizeof(config.index_path))) +
        std::string(field_text(config.index_program, sizeof(config.index_program)));
    if (store.record_count > 0 && store.record_count != config.indexed_record_count)
        store.index_needed = true;
    if (!store.index_needed) return;
    start_message(prog);
    con_printf(prog, "Updating Index... ");
    pause_ms(prog, 0); // the message must be out before standard output is redirected

    close_database(prog);

    // Linux keeps one current folder, not one per drive: remembering it covers both drives.
    std::string start_dir = dos_linux_current_dir();
    std::string folder = user_folder(config);
    std::string user_file(field_text(config.user_file, sizeof(config.user_file)));
    // Never run the index program in a folder other than the database's.
    int result = -1;
    bool moved = !folder.empty() && dos_change_dir(folder) == 0;
    if (folder.empty() || moved) result = run_quietly(prog, program, user_file);
    report_result(prog, program, folder, result);
    store.index_needed = false;
    if (moved) return_to_folder(prog, start_dir);

    std::string db_path =
        std::string(field_text(config.user_path, sizeof(config.user_path))) + user_file;
    open_with_retry(prog, db_path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 3, 5, true);
    config.indexed_record_count = store.record_count;
    // Reopening compares the count with the previous run's and would ask for the index that
    // was just built: the index now matches this count.
    store.index_needed = false;
}
