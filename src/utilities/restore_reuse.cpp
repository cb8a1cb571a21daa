// Restore from the save file and record reuse.
#include "utilities/restore_reuse.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/record_store.h"

#include <cstring>
#include <string>

namespace {

// Brings records into the user database in two ways: the restore appends the whole save file and
// then deletes it, while adding a user takes a record whose status is not Normal or grows the file
// by one. Both work on the handle, record count and current record kept in the program's store,
// with record numbers counted from 1. The restore gives up the shared database handle while it
// holds both files exclusively, and opens the database shared again before it finishes.
constexpr uint32_t RECORD_NUMBER_LIMIT = 65535; // the transfer stops before this number

// Opens a file of the restore exclusively; -1 after the failure message.
int open_exclusive(Program &prog, const std::string &path, int permission) {
    return open_with_retry(prog, path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL,
                           permission, 3, 0, false);
}

// The records of an open file.
uint32_t records_in(int handle) {
    // A failed length query or an empty file counts as no records, and the division drops an
    // incomplete record at the end: two and a half records count as 2.
    int64_t length = dos_file_length(handle);
    return length > 0 ? static_cast<uint32_t>(length / RECORD_SIZE) : 0;
}

// Appends the records of the open save file to the open database: the number moved.
uint32_t transfer_records(Program &prog, int save, int db, uint32_t saved) {
    uint32_t base = records_in(db);
    uint32_t moved = 0;
    // The highest number written is 65534: with 65530 records in the database and 10 saved,
    // records 65531 to 65534 are written and 4 is returned.
    for (uint32_t i = 1; i <= saved && base + i < RECORD_NUMBER_LIMIT; i++) {
        read_spare_record(prog, save, static_cast<uint16_t>(i));
        write_spare_record(prog, db, static_cast<uint16_t>(base + i));
        moved++;
    }
    return moved;
}

} // namespace

void restore_from_save_file(Program &prog) {
    ConfigRecord &c = prog.config;
    StoreState &store = prog.store;
    std::string save_path = field_text(c.user_path) + field_text(c.save_file);
    std::string db_path = field_text(c.user_path) + field_text(c.user_file);
    // An empty save file name would name the folder itself.
    if (field_text(c.save_file).empty() || !dos_exists(save_path)) {
        clear_status_line(prog);
        con_printf(prog, "Aborting!  I can't find %s where it should be (with %s).", c.save_file,
                   c.user_file);
        pause_ms(prog, 2000);
        return;
    }
    // The save file and the database may be one file: appending it to itself and deleting it
    // would take the database away, so proceeding after the warning moves nothing.
    bool one_file = strcasecmp(c.user_file, c.save_file) == 0 || dos_same_file(save_path, db_path);
    if (one_file) {
        clear_status_line(prog);
        con_printf(prog, "WARNING: Save File and Database Names Match!  Proceed? [y,N] ");
        if (ask_yes_no(prog) != 'Y') return;
        clear_status_line(prog);
        con_printf(prog, "Nothing Moved: %s is the database itself. ", c.save_file);
        pause_ms(prog, 2000);
        return;
    }
    clear_status_line(prog);
    con_printf(prog, "Move the record(s) from [%s] into the database? [Y,n] ", c.save_file);
    int key = ask_yes_no(prog);
    // Yes is the default here, so only N or Esc stops; the warning above defaults to No and goes
    // on only with Y.
    if (key == 'N' || key == KEY_ESC) return;
    // The program's own shared handle has to go before the database can be opened deny-all; -1
    // marks it closed meanwhile.
    if (store.db_handle >= 0) dos_close(store.db_handle);
    store.db_handle = -1;
    clear_status_line(prog);
    // Kept apart from moved, because an empty save file counts as transferred with 0 records: it
    // is deleted too, but no new index is asked for.
    bool transferred = false;
    uint32_t moved = 0;
    int save = open_exclusive(prog, save_path, DOS_PERM_WRITE);
    int db = save < 0 ? -1 : open_exclusive(prog, db_path, DOS_PERM_READ | DOS_PERM_WRITE);
    if (save >= 0 && db >= 0) {
        uint32_t saved = records_in(save);
        if (saved == 0) {
            con_printf(prog, "No Records in %s", save_path.c_str());
            pause_ms(prog, 1000);
        } else {
            con_printf(prog, "Transferring... ");
            moved = transfer_records(prog, save, db, saved);
        }
        transferred = true;
    }
    // The exclusive handles must be closed before the shared open below can succeed.
    if (db >= 0) dos_close(db);
    if (save >= 0) dos_close(save);
    if (transferred && moved > 0) {
        con_printf(prog, "Transferred %u Record%s. ", moved, moved == 1 ? "" : "s");
        pause_ms(prog, 2000);
    }
    if (open_with_retry(prog, db_path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                        DOS_PERM_READ | DOS_PERM_WRITE, 3, 0, true) < 0)
        return;
    // Comes after the reopen, so when the database cannot be opened again the save file stays on
    // disk.
    if (transferred) dos_delete(save_path);
    if (moved > 0) store.index_needed = true;
    prog.editor.tag_table.clear();
}

void find_reusable_record(Program &prog) {
    StoreState &store = prog.store;
    // The counter is wider than 16 bits so that it can pass a count of 65535 and end the loop.
    for (uint32_t r = 1; r <= store.record_count; r++) {
        int64_t at = int64_t{r - 1} * RECORD_SIZE;
        store.current_record = static_cast<uint16_t>(r);
        if (dos_seek(store.db_handle, at, SEEK_SET) != at) {
            con_printf(prog, "Error Positioning File Pointer!\n");
            pause_ms(prog, 1000);
            return;
        }
        if (dos_read(store.db_handle, &store.record_buffer, RECORD_SIZE) != RECORD_SIZE)
            fatal_exit(prog, EXIT_READ_RECORD);
        // The record found stays in record_buffer, with current_record already set to its number.
        if (store.record_buffer.status != STATUS_NORMAL) return;
    }
    store.current_record = static_cast<uint16_t>(store.record_count + 1);
}

void add_user(Program &prog) {
    StoreState &store = prog.store;
    clear_status_line(prog);
    con_printf(prog, "Search for a Record to ReUse? [y/N] ");
    int key = get_key(prog);
    // An extended key arrives as 0 followed by a second code; reading that code here keeps it from
    // being taken as the next keystroke, and the key then counts as No.
    if (key == 0) get_key_raw(prog);
    if (key == KEY_ESC) return;
    if (key == 'Y') {
        find_reusable_record(prog);
        // A number within the count means a record was found; it is left current and nothing is
        // written, so the count and the tags stay as they are.
        if (store.current_record <= store.record_count) return;
    }
    // Record numbers are 16-bit: a full database takes no new record.
    if (store.record_count >= RECORD_NUMBER_LIMIT) {
        clear_status_line(prog);
        con_printf(prog, "Database Full: %u Records! ", static_cast<unsigned>(store.record_count));
        pause_ms(prog, 2000);
        return;
    }
    // Count, file length and current record move together before the write: from 41 records, the
    // file grows to 42 record lengths and the new user is written as record 42.
    store.record_count++;
    store.db_length = int64_t{store.record_count} * RECORD_SIZE;
    dos_set_length(store.db_handle, store.db_length);
    store.current_record = store.record_count;
    new_user_record(prog, store.record_buffer);
    write_record(prog, store.db_handle, store.current_record);
    prog.editor.tag_table.clear();
}
