// Zap and purge: one pass over the user database that removes users into the save file and
// closes the kept records up, in place (Fast) or through a work file that replaces the
// database in one atomic step (Safe).
#include "utilities/zap.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "editor/compound_editors.h"
#include "editor/help_screens.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"
#include "utilities/record_pass.h"
#include "utilities/user_files.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SECONDS_PER_DAY = 86400;
constexpr uint8_t METHOD_SAFE = 2;
constexpr int PRM_EXPIRED_PRIVILEGE = 455; // byte of the parameter file: demotion target
constexpr int FILE_ATTEMPTS = 3;
constexpr size_t LOG_BUFFER_BYTES = 64 * 1024;

// The files of one zap, -1 while not open. The paths are looked up once: on a board in a
// folder of many entries every case-insensitive lookup searches each folder of the path.
struct ZapFiles {
    std::string db_path, save_path, log_path, work_path; // as found on disk
    std::string db_name, work_name;                      // as the settings name them
    int save = -1, log = -1, work = -1;
    int64_t save_start = 0;  // length of the save file before the pass
    int64_t log_start = 0;   // length of the purge log before the pass
    std::string log_lines;   // purge log lines not written yet
    int64_t stamp_time = -1; // the second log_stamp was made for
    std::string log_stamp;   // the time stamp that begins a log line
};

// A per-user file step of the pass: from's files move to to, or are retired when to is 0.
struct UserFileStep {
    uint16_t from;
    uint16_t to;
};

// One pass: where the kept and removed records go, and what was counted.
struct ZapPass {
    bool safe = false;
    bool confirm = false;
    bool examining = true; // false once Esc or an abort ends the examination
    uint32_t now = 0;
    PassReader reader;
    PassWriter target; // the database (Fast) or the work file (Safe)
    PassWriter save;
    uint32_t next_keep = 1; // E: the next position of a kept record
    uint32_t kept = 0;      // K: the records the database holds at the end
    uint32_t next_save = 1;
    uint32_t removed = 0;
    ZapUserFiles user_files; // the board's per-user files, when the database is the board's
    // Safe: the per-user file steps of the pass, made once the work file has replaced the
    // database, so that a pass that fails leaves the files with the records they belong to.
    std::vector<UserFileStep> file_steps;
    long kill_at = 0; // test hook: SIGKILL at this kill point (0: never)
    long kill_count = 0;
};

// Tests only: DARO_TEST_KILL_AT=N makes the run kill itself at the Nth point where the zap
// has handed a record or a file step to the file system, so crash safety can be tested at
// every point of a pass.
void kill_point(ZapPass &pass) {
    if (pass.kill_at > 0 && ++pass.kill_count >= pass.kill_at) raise(SIGKILL);
}

// The full path of a file of the zap: path with everything after its last '.' replaced by
// extension. A path without a '.' gets ".extension" added, so that the derived file is never
// the file it is derived from.
std::string sibling_path(const std::string &path, const char *extension) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

// The Linux path of file in folder (a missing file keeps its name as written), or the DOS
// path itself when it cannot be mapped, so that the file operations report that. An empty
// file gives the folder; an empty folder is the current one.
std::string path_on_disk(const std::string &folder, const std::string &file) {
    std::string dos_path = folder;
    if (!dos_path.empty() && !file.empty() && dos_path.back() != '/' && dos_path.back() != '\\')
        dos_path += '/';
    dos_path += file;
    if (dos_path.empty()) return dos_path;
    MappedPath m = map_dos_path(dos_path);
    return m.ok && !m.path.empty() ? m.path : dos_path;
}

// Names of the user database and the save file compared as the board compares file names.
bool same_name(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

// Closes a file of the zap if it is open.
void close_file(int &handle) {
    if (handle >= 0) dos_close(handle);
    handle = -1;
}

// Deletes path when it holds nothing (opened read-only, as the board may look at it).
void delete_if_empty(Program &prog, const std::string &path) {
    int handle =
        open_with_retry(prog, path.c_str(), DOS_BINARY | DOS_READ | DOS_DENY_NONE, 0, 2, 0, false);
    if (handle < 0) return;
    int64_t length = dos_file_length(handle);
    dos_close(handle);
    if (length == 0) dos_delete(path);
}

// The dialog of an interactive zap: false when Esc ended it.
bool ask_settings(Program &prog) {
    FrameState &f = prog.frame;
    clear_status_line(prog);
    con_printf(prog, "Days of Inactivity Before User is Purged? [ENTER=Ignore Inactivity] ");
    int days = read_number(prog);
    if (days == -1) return false;
    f.zap_days = static_cast<int16_t>(days == -2 ? 0 : days);
    clear_status_line(prog);
    con_printf(prog, "Check Expiration Flags? [Y,n] ");
    int key = ask_yes_no(prog);
    if (key == KEY_ESC) return false;
    if (key == 'N')
        f.run_flags &= static_cast<uint16_t>(~RUN_ZAP_CHECK_EXPIRY);
    else
        f.run_flags |= RUN_ZAP_CHECK_EXPIRY;
    clear_status_line(prog);
    con_printf(prog, "Specify Privilege Range for Zap? [y,N] ");
    key = ask_yes_no(prog);
    if (key == KEY_ESC) return false;
    if (key == 'Y') {
        uint8_t privilege = PRIV_NORMAL;
        clear_status_line(prog);
        if (edit_privilege(prog, privilege) == -1) return false;
        clear_status_line(prog);
        con_printf(prog, "Zap %s (and) Above/Below/Only? [a/B/o] ", privilege_name(privilege));
        int mode = wait_for_choice(prog, "ABO\r");
        if (mode == KEY_ESC) return false;
        f.priv_filter = privilege;
        f.run_flags &=
            static_cast<uint16_t>(~(RUN_PRIV_ONLY | RUN_PRIV_AND_ABOVE | RUN_PRIV_AND_BELOW));
        f.run_flags |= mode == 'A'   ? RUN_PRIV_AND_ABOVE
                       : mode == 'O' ? RUN_PRIV_ONLY
                                     : RUN_PRIV_AND_BELOW;
    }
    return true;
}

// The confirmation question of the dialog: 1 on, 0 off, -1 Esc.
int ask_confirmation(Program &prog) {
    clear_status_line(prog);
    con_printf(prog, "Confirm Before Removing Each User? [Y,n] ");
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog); // an extended key counts as any other key
    clear_status_line(prog);
    if (key == KEY_ESC) return -1;
    return key == 'N' ? 0 : 1;
}

// Opens the save file: created when missing, else appended to (batch) or, as the operator
// chooses, emptied or appended to. False when it cannot be opened or Esc was pressed.
bool open_save_file(Program &prog, ZapFiles &files, ZapPass &pass) {
    int mode = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL;
    int perm = DOS_PERM_READ | DOS_PERM_WRITE;
    const char *path = files.save_path.c_str();
    bool append = dos_exists(path);
    if (append && !batch_mode(prog.frame)) {
        clear_status_line(prog);
        con_printf(prog, " Save File Already Exists!  Overwrite or Append? [O/A] [A] ");
        int key = wait_for_choice(prog, "OA\r");
        if (key == KEY_ESC) return false;
        append = key != 'O';
        clear_status_line(prog);
    }
    if (!append) mode |= DOS_CREATE | DOS_TRUNCATE;
    files.save = open_with_retry(prog, path, mode, perm, FILE_ATTEMPTS, 0, false);
    if (files.save < 0) return false;
    int64_t length = append ? dos_file_length(files.save) : 0;
    files.save_start = length > 0 ? length : 0;
    pass.next_save = static_cast<uint32_t>(files.save_start / RECORD_SIZE) + 1;
    return true;
}

// Opens the purge log and, with the Safe method, the work file. False when one fails.
bool open_log_and_work(Program &prog, ZapFiles &files, bool safe) {
    int perm = DOS_PERM_READ | DOS_PERM_WRITE;
    files.log =
        open_with_retry(prog, files.log_path.c_str(),
                        DOS_BINARY | DOS_READ_WRITE | DOS_APPEND | DOS_CREATE | DOS_DENY_WRITE,
                        perm, FILE_ATTEMPTS, 0, false);
    if (files.log < 0) return false;
    int64_t length = dos_file_length(files.log);
    files.log_start = length > 0 ? length : 0;
    if (!safe) return true;
    files.work = open_with_retry(prog, files.work_path.c_str(),
                                 DOS_BINARY | DOS_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_DENY_ALL,
                                 perm, FILE_ATTEMPTS, 0, false);
    return files.work >= 0;
}

// The criteria line: what this zap removes. A privilege filter without a mode is dropped.
void print_criteria(Program &prog, bool confirm) {
    FrameState &f = prog.frame;
    bool expiry = (f.run_flags & RUN_ZAP_CHECK_EXPIRY) != 0;
    bool days = f.zap_days > 4;
    bool filter = f.priv_filter != 0;
    con_printf(prog, "Zap: Purge");
    if (filter || expiry || days) con_printf(prog, ",");
    if (expiry) con_printf(prog, " Expire check%s", days || filter ? "," : "");
    if (days)
        con_printf(prog, " %u days or more%s", static_cast<unsigned>(f.zap_days),
                   filter ? "," : "");
    if (filter) {
        con_printf(prog, " %s Priv", privilege_name(f.priv_filter));
        if (f.run_flags & RUN_PRIV_AND_ABOVE)
            con_printf(prog, " & above");
        else if (f.run_flags & RUN_PRIV_AND_BELOW)
            con_printf(prog, " & below");
        else if (f.run_flags & RUN_PRIV_ONLY)
            con_printf(prog, " only");
        else {
            con_printf(prog, "?");
            f.priv_filter = 0;
        }
    }
    con_printf(prog, " ");
    if (batch_mode(f))
        con_printf(prog, "\n");
    else
        clear_status_line(prog);
    con_printf(prog, confirm ? " Scanning... " : " Checking Records... ");
}

// The demotion of an expired record with the demote bit; true when the privilege changed.
bool demote(UserRecord &record, uint8_t expired_privilege) {
    if (record.privilege == PRIV_HIDDEN) return false;
    if (expired_privilege != 0 && expired_privilege != record.privilege) {
        record.privilege = expired_privilege;
        return true;
    }
    if (record.privilege == PRIV_TWIT) return false;
    record.privilege = PRIV_TWIT;
    return true;
}

// The removal test of record r (which a demotion changes, setting dirty): true when the
// record is to be removed; reasons gets the log line's reasons.
bool removal_test(Program &prog, const ZapPass &pass, uint16_t r, UserRecord &record, bool &dirty,
                  std::string &reasons) {
    const FrameState &f = prog.frame;
    uint32_t last_call = static_cast<uint32_t>(record.last_call);
    uint32_t inactive = 0;
    if (f.zap_days > 4 && pass.now > last_call) inactive = (pass.now - last_call) / SECONDS_PER_DAY;
    bool marked = false;
    if (f.run_flags & RUN_ZAP_CHECK_EXPIRY) {
        bool expired = false;
        if ((record.expire_flags & EXPIRE_BY_DATE) &&
            pass.now > static_cast<uint32_t>(record.expire_date)) {
            reasons += " Expired";
            expired = true;
        }
        if ((record.expire_flags & EXPIRE_BY_TIME) && record.expire_used >= record.expire_minutes) {
            reasons += " Expired";
            expired = true;
        }
        if (expired) {
            marked = (record.expire_flags & EXPIRE_AXE) != 0;
            if ((record.expire_flags & EXPIRE_DEMOTE) &&
                demote(record, f.prm_fixed[PRM_EXPIRED_PRIVILEGE]))
                dirty = true;
        }
    }
    if (f.zap_days > 4 && inactive > static_cast<uint32_t>(f.zap_days)) {
        marked = true;
        reasons += " Inactive";
    }
    if (!privilege_selected(f, record.privilege)) marked = false;
    if (record.status & STATUS_PURGE) {
        marked = true;
        reasons += " Purge";
    }
    if (r == 1 && record.privilege >= PRIV_ASST_SYSOP) marked = false;
    return marked;
}

// The question for a marked record with confirmation on: true to remove it. Esc ends the
// examination with this record kept; A removes it and every later one without asking.
bool confirm_removal(Program &prog, ZapPass &pass, uint16_t r, const UserRecord &record) {
    prog.store.record_buffer = record;
    prog.store.current_record = r;
    show_editor_record_screen(prog);
    clear_status_line(prog);
    con_printf(prog, "Remove User From Database? [yes,No,all] ");
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog);
    if (key == KEY_ESC) {
        pass.examining = false;
        return false;
    }
    clear_status_line(prog);
    con_printf(prog, "Scanning... ");
    if (key == 'A') pass.confirm = false;
    return key == 'A' || key == 'Y';
}

// Writes the purge log lines gathered so far: one write for many lines. A short write is
// reported and the pass goes on.
void flush_log(Program &prog, ZapFiles &files) {
    if (files.log_lines.empty()) return;
    ssize_t n = dos_write(files.log, files.log_lines.data(), files.log_lines.size());
    if (n != static_cast<ssize_t>(files.log_lines.size())) {
        con_printf(prog, "Error: Writing Purge Log. ");
        pause_ms(prog, 1000);
    }
    files.log_lines.clear();
}

// The purge log line of a removed record; the first of a run follows an empty line when the
// log already holds lines.
void log_removal(ZapFiles &files, ZapPass &pass, const UserRecord &record,
                 const std::string &reasons) {
    if (pass.removed == 0 && files.log_start > 0) files.log_lines += "\r\n";
    int64_t now = clock_now();
    if (now != files.stamp_time) { // thousands of lines share a second
        char stamp[41];
        struct tm local = clock_local_time(now);
        size_t n = clock_format(stamp, sizeof stamp, "+ %d %b %H:%M:%S DARO Removed: ", &local);
        files.log_stamp.assign(stamp, n);
        files.stamp_time = now;
    }
    files.log_lines += files.log_stamp;
    files.log_lines += field_text(record.name);
    files.log_lines += " -> " + reasons + "\r\n";
}

// Removes record r into the save file, with the fix-ups of a write.
void remove_record(Program &prog, ZapFiles &files, ZapPass &pass, uint16_t r, UserRecord &record,
                   const std::string &reasons) {
    pass.kept--;
    normalize_record(record, false);
    pass_queue_in_place(prog, pass.save, static_cast<uint16_t>(pass.next_save), record);
    kill_point(pass);
    log_removal(files, pass, record, reasons);
    if (files.log_lines.size() >= LOG_BUFFER_BYTES) flush_log(prog, files);
    if (prog.frame.live_database) {
        if (pass.safe)
            pass.file_steps.push_back({r, 0});
        else
            retire_user_file(prog, r, &pass.user_files);
    }
    pass.next_save++;
    pass.removed++;
}

// Keeps record r at the next free position: written there when it moves, when a fix-up or a
// demotion changed it (dirty) and always into the work file of the Safe method.
void keep_record(Program &prog, ZapPass &pass, uint16_t r, UserRecord &record, bool dirty) {
    uint16_t e = static_cast<uint16_t>(pass.next_keep);
    if (e != r && prog.frame.live_database) {
        if (pass.safe)
            pass.file_steps.push_back({r, e});
        else
            move_user_files(prog, r, e, &pass.user_files);
    }
    if (normalize_record(record, false)) dirty = true;
    if (e != r || pass.safe || dirty) pass_queue_in_place(prog, pass.target, e, record);
    kill_point(pass);
    pass.next_keep++;
}

// The pass over every record. A demoted record is not written back at its old place: its
// changed copy reaches the database through the kept write or the save file, and the Safe
// method leaves the database untouched until it is replaced.
void zap_pass(Program &prog, ZapFiles &files, ZapPass &pass) {
    StoreState &store = prog.store;
    uint16_t count = store.record_count;
    int step = progress_step(count);
    int shown = -1;
    uint32_t next_shown = 0;
    bool interactive = !batch_mode(prog.frame);
    for (uint32_t r = 1; r <= count; r++) {
        uint16_t n = static_cast<uint16_t>(r);
        // The records are written from the reader's block: taken from it before it moves on.
        if (!pass_holds(pass.reader, n)) {
            pass_settle(pass.save);
            pass_settle(pass.target);
        }
        bool dirty = false;
        UserRecord &record = pass_record_in_place(prog, pass.reader, n, dirty);
        bool remove = false;
        if (pass.examining) {
            std::string reasons;
            remove = removal_test(prog, pass, n, record, dirty, reasons);
            if (remove && pass.confirm) remove = confirm_removal(prog, pass, n, record);
            if (remove) remove_record(prog, files, pass, n, record, reasons);
        }
        if (!remove) keep_record(prog, pass, n, record, dirty);
        if (pass.target.failed || pass.save.failed) return;
        if (pass.examining && interactive && key_waiting(prog) && check_abort(prog) == -1)
            pass.examining = false;
        show_progress(prog, r, count, step, shown, next_shown);
    }
    pass_flush(prog, pass.save);
    pass_flush(prog, pass.target);
    store.record_dirty = false; // record_buffer is reread once the database is reopened
    // Both files' last writes go to the disk together; their flushes then wait once.
    pass_start_disk_writes(pass.save);
    pass_start_disk_writes(pass.target);
    flush_log(prog, files);
    kill_point(pass);
}

// Safe method: the work file takes the database's place in one step, flushed first. When that
// fails the old database is whole, so the save file and the purge log are cut back to what
// they held before the pass (no removed user is then in both files) and the run ends.
// Ends a Safe zap whose database stayed as it was: the save file and the purge log are cut
// back to what they held before the pass (no removed user is then in both files), the work
// file goes, and the run ends with code.
void undo_safe_zap(Program &prog, ZapFiles &files, int code) {
    close_file(files.work);
    close_file(files.log);
    close_file(files.save);
    int save = dos_open(files.save_path, DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL, 0);
    if (save >= 0) dos_set_length(save, files.save_start), dos_close(save);
    int log = dos_open(files.log_path, DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL, 0);
    if (log >= 0) dos_set_length(log, files.log_start), dos_close(log);
    dos_delete(files.work_path);
    delete_if_empty(prog, files.save_path);
    delete_if_empty(prog, files.log_path);
    fatal_exit(prog, code);
}

// Safe method: the work file takes the database's place in one step, flushed first. When that
// fails the old database is whole and the zap is undone. True when the database was replaced.
bool replace_database(Program &prog, ZapFiles &files, ZapPass &pass) {
    // The work file was reserved at the database's length: it is cut to the kept records, and
    // one that cannot be cut never takes the database's place.
    int64_t length = int64_t{pass.kept} * RECORD_SIZE;
    bool cut = dos_set_length(files.work, length) == 0;
    close_file(files.work);
    bool replaced = false;
    if (length >= RECORD_SIZE) {
        kill_point(pass);
        replaced = cut && dos_replace(files.work_path, files.db_path) == 0;
        kill_point(pass);
        if (!replaced && dos_exists(files.work_path)) {
            clear_status_line(prog);
            con_printf(prog, " Could NOT rename %s to %s! ", files.work_name.c_str(),
                       files.db_name.c_str());
            pause_ms(prog, 1000);
            undo_safe_zap(prog, files, EXIT_DB_REPLACE);
        }
    }
    if (!dos_exists(files.db_path)) {
        con_printf(prog, "%s NOT found! Look for %s or UnDelete %s. ", files.db_name.c_str(),
                   files.work_name.c_str(), files.db_name.c_str());
        pause_ms(prog, 1000);
        return false;
    }
    if (!replaced) dos_delete(files.work_path); // a replaced work file has the database's name
    return replaced;
}

// Safe: the per-user files follow their records once the database holds the new order.
void make_user_file_steps(Program &prog, ZapPass &pass) {
    for (const UserFileStep &step : pass.file_steps) {
        if (step.to == 0)
            retire_user_file(prog, step.from, &pass.user_files);
        else
            move_user_files(prog, step.from, step.to, &pass.user_files);
    }
    pass.file_steps.clear();
}

// Reopens the user database shared and reads its first record (when it has one).
void reopen_shared(Program &prog, const std::string &db_path) {
    StoreState &store = prog.store;
    open_with_retry(prog, db_path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, FILE_ATTEMPTS, EXIT_DB_OPEN, true);
    if (store.record_count > 0) read_record(prog, store.db_handle, store.current_record);
}

// The end of a zap that changed nothing: its files closed, the empty ones deleted.
void abandon(Program &prog, ZapFiles &files) {
    close_file(files.save);
    close_file(files.log);
    if (files.work >= 0) {
        close_file(files.work);
        dos_delete(files.work_path);
    }
    if (!files.save_path.empty() && dos_exists(files.save_path))
        delete_if_empty(prog, files.save_path);
    if (!files.log_path.empty() && dos_exists(files.log_path))
        delete_if_empty(prog, files.log_path);
}

// The steps after the pass: counts, truncation, closing, replacement, reopening.
void finish_zap(Program &prog, ZapFiles &files, ZapPass &pass) {
    StoreState &store = prog.store;
    bool interactive = !batch_mode(prog.frame);
    if (interactive) clear_status_line(prog);
    con_printf(prog, " %u Record%s Removed. ", pass.removed, pass.removed == 1 ? "" : "s");
    if (pass.removed > 0) {
        store.index_needed = true;
        store.record_count = static_cast<uint16_t>(pass.kept);
        store.db_length = int64_t{pass.kept} * RECORD_SIZE;
        if (!pass.safe && dos_set_length(store.db_handle, store.db_length) != 0)
            fatal_exit(prog, EXIT_WRITE_RECORD);
    }
    // The removed users reach the disk before the database can lose them.
    dos_flush(files.save);
    // Known from the open files, so that full files need no search of their folder again.
    bool save_empty = dos_file_length(files.save) == 0;
    bool log_empty = dos_file_length(files.log) == 0;
    close_file(files.log);
    close_file(files.save);
    dos_close(store.db_handle);
    store.db_handle = -1;
    if (pass.safe && replace_database(prog, files, pass)) make_user_file_steps(prog, pass);
    reopen_shared(prog, files.db_path);
    if (save_empty) delete_if_empty(prog, files.save_path);
    if (log_empty) delete_if_empty(prog, files.log_path);
    prog.editor.tag_table.clear();
    if (interactive) pause_ms(prog, 1000);
}

} // namespace

void zap_database(Program &prog) {
    FrameState &f = prog.frame;
    ConfigRecord &c = prog.config;
    StoreState &store = prog.store;
    if (f.live_database && any_user_online(prog) != 0) return;
    if (same_name(c.user_file, c.save_file)) {
        clear_status_line(prog);
        con_printf(prog, "Save File and Database Names Match!  Aborting Purge. ");
        pause_ms(prog, 1000);
        return;
    }
    ZapPass pass;
    pass.safe = c.sort_zap_method == METHOD_SAFE;
    if (batch_mode(f)) {
        con_printf(prog, "\n");
    } else {
        if (!ask_settings(prog)) return;
        int confirm = ask_confirmation(prog);
        if (confirm < 0) return;
        pass.confirm = confirm == 1;
    }
    ZapFiles files;
    std::string folder = field_text(c.user_path);
    files.db_name = folder + field_text(c.user_file);
    files.work_name = sibling_path(files.db_name, "$U$");
    std::string found = path_on_disk(folder, "");
    files.db_path = path_on_disk(found, field_text(c.user_file));
    files.save_path = path_on_disk(found, field_text(c.save_file));
    files.log_path = path_on_disk(found, sibling_path(field_text(c.save_file), "DEL"));
    files.work_path = path_on_disk(found, sibling_path(field_text(c.user_file), "$U$"));
    if (!open_save_file(prog, files, pass) || !open_log_and_work(prog, files, pass.safe)) {
        abandon(prog, files);
        return;
    }
    print_criteria(prog, pass.confirm);
    dos_close(store.db_handle);
    store.db_handle = -1;
    if (open_with_retry(prog, files.db_path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL,
                        DOS_PERM_READ | DOS_PERM_WRITE, FILE_ATTEMPTS, 0, true) < 0) {
        abandon(prog, files);
        reopen_shared(prog, files.db_path);
        // From cron a zap that never ran must not look like one that did.
        if (batch_mode(prog.frame)) fatal_exit(prog, EXIT_DB_OPEN);
        return;
    }
    // A caller may have come online during the questions or the retries of the open; with the
    // file held this check is the last word. Its files go first: a batch run ends in it.
    if (f.live_database && someone_online(prog)) {
        abandon(prog, files);
        dos_close(store.db_handle);
        store.db_handle = -1;
        any_user_online(prog);
        reopen_shared(prog, files.db_path);
        return;
    }
    // The work file's blocks taken at once: cheaper than growing it a block at a time. Where
    // the file system cannot, it grows as it is written.
    if (pass.safe) dos_reserve_length(files.work, store.db_length);
    const char *kill_at = std::getenv("DARO_TEST_KILL_AT");
    pass.kill_at = kill_at ? std::atol(kill_at) : 0;
    pass.now = static_cast<uint32_t>(clock_now());
    pass.kept = store.record_count;
    if (f.live_database) list_zap_user_files(prog, pass.user_files);
    pass.reader.handle = store.db_handle;
    pass.target.handle = pass.safe ? files.work : store.db_handle;
    pass.save.handle = files.save;
    // The files flushed at the end write to the disk during the pass.
    pass.target.early_flush = pass.safe;
    pass.save.early_flush = true;
    // Safe leaves the database alone until the end, so a write that fails (a full disk) can
    // be undone whole.
    pass.target.hold_failure = pass.save.hold_failure = pass.safe;
    // In place, a kept record goes over the place of one removed before it: that one must be
    // in the save file first, or a save file that cannot take it loses the user.
    if (!pass.safe) pass.target.written_first = &pass.save;
    zap_pass(prog, files, pass);
    if (pass.target.failed || pass.save.failed) {
        dos_close(store.db_handle);
        store.db_handle = -1;
        undo_safe_zap(prog, files, EXIT_WRITE_RECORD);
    }
    finish_zap(prog, files, pass);
}
