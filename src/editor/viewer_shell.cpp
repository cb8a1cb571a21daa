// The file viewer and the DOS shell: both hand the terminal, in its normal modes, to a child
// for a while. The viewer shows a file through the runner's own TYPE; the shell runs the
// command interpreter and finds the database again afterwards, since the operator may have
// changed it meanwhile.
#include "editor/viewer_shell.h"

#include "child/child_runner.h"
#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "platform/break_guard.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "program.h"
#include "userdb/record_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// True for a character DOS allows in a file name: letters, digits, the punctuation
// !#$%&'()-@^_`{}~ and the codes from 0x80 on. Blanks, dots, path separators, wildcards and
// the interpreter's redirection and pipe characters are not.
bool dos_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// True when every character of name is a DOS file-name character.
bool dos_file_name(const std::string &name) {
    for (char c : name)
        if (!dos_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

// The file the viewer shows for answer key and record n; false when there is none to show.
bool viewer_file_name(Program &prog, int key, uint16_t n, std::string &name) {
    char buf[160];
    if (key == 'C') {
        std::string opus(field_text(prog.config.opus_path, sizeof prog.config.opus_path));
        std::snprintf(buf, sizeof buf, "%s%u.GBS", opus.c_str(), static_cast<unsigned>(n));
        if (!dos_exists(buf))
            std::snprintf(buf, sizeof buf, "%s%u.BBS", opus.c_str(), static_cast<unsigned>(n));
    } else if (key == 'S') {
        const UserRecord &r = prog.store.record_buffer;
        if (field_unset(r.oec_file)) return false;
        std::string special = field_text(r.oec_file);
        // The name goes into a path: a separator, a dot or a control character would lead
        // the viewer elsewhere.
        if (!dos_file_name(special)) return false;
        std::string oec(field_text(prog.frame.oec_path, sizeof prog.frame.oec_path));
        std::snprintf(buf, sizeof buf, "%s%s.BBS", oec.c_str(), special.c_str());
    } else {
        std::string spann(field_text(prog.frame.spann_path, sizeof prog.frame.spann_path));
        std::snprintf(buf, sizeof buf, "%sSPANN%c.BBS", spann.c_str(), key);
    }
    name = buf;
    return true;
}

// The shell's environment: ours (with PROMPT, which stays for the run) and, for a POSIX
// shell, PS1 saying the same in its own terms.
std::vector<std::string> shell_environment(Program &prog) {
    std::string program(field_text(prog.frame.program_name, sizeof prog.frame.program_name));
    std::string prompt = "Type EXIT to return to " + program + "$_$p$g";
    setenv("PROMPT", prompt.c_str(), 1);
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (std::strncmp(*e, "PS1=", 4) != 0) env.emplace_back(*e);
    env.push_back("PS1=Type exit to return to " + program + "\n$PWD> ");
    return env;
}

// Opens the user database again where the configuration names it, when no finder is set.
void reopen_database(Program &prog) {
    const ConfigRecord &c = prog.config;
    std::string path = std::string(field_text(c.user_path, sizeof c.user_path)) +
                       std::string(field_text(c.user_file, sizeof c.user_file));
    open_with_retry(prog, path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 3, 5, true);
}

} // namespace

void view_file(Program &prog, uint16_t n) {
    clear_status_line(prog);
    con_printf(prog, "View which? [Cwf/Spoec/1Spann/2Spann/3Spann/4Spann/5Spann]: ");
    int key = wait_for_choice(prog, "CS12345");
    if (key == KEY_ESC) return;
    clear_status_line(prog);
    std::string name;
    if (!viewer_file_name(prog, key, n, name) || !dos_exists(name)) return;
    clear_screen(prog);
    con_printf(prog, "Viewing %s\n", name.c_str());
    screen_suspend(prog);
    run_command("TYPE " + name);
    screen_resume(prog);
    con_printf(prog, "\n-->  Done. Press Any Key When Ready... ");
    // An extended key's scan code would otherwise reach the editor as a key of its own.
    if (get_key_raw(prog) == 0) get_key_raw(prog);
}

void dos_shell(Program &prog) {
    StoreState &store = prog.store;
    if (store.db_handle >= 0) dos_close(store.db_handle);
    store.db_handle = -1;
    prog.editor.editor_action = ACTION_REREAD;
    bool guarded = prog.frame.break_guard_armed;
    if (guarded) break_guard_release();
    clear_screen(prog);
    std::vector<std::string> env = shell_environment(prog);
    screen_suspend(prog);
    std::string shell = process_command_interpreter();
    run_program(shell, {""}, env);
    if (guarded) break_guard_arm();

    uint16_t current = store.current_record;
    if (prog.frame.locate_database)
        prog.frame.locate_database(prog);
    else
        reopen_database(prog);
    store.current_record = current > store.record_count ? 1 : current;
    if (store.record_count > 0 && store.record_count != prog.config.indexed_record_count)
        store.index_needed = true;
    prog.editor.tag_table.clear();
}
