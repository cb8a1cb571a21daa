// Record store: opening with retries, whole-record transfers and the board's online checks.
#include "userdb/record_store.h"
#include "console/key_input.h"
#include "console/path_note.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/pause.h"
#include "program.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int RETRY_WAIT_MS = 500;
constexpr int MAX_TASKS_CHECKED = 16;   // marker files user_online_check looks at
constexpr int MAX_TASKS_COUNTED = 64;   // marker files any_user_online looks at
constexpr uint16_t MAX_RECORDS = 65535; // record numbers are unsigned 16-bit
// 256 KiB per transfer of a read-ahead: few reads, in a block the heap keeps between passes
// (a 1 MiB block is mapped afresh and faulted in on every pass).
constexpr uint32_t READ_AHEAD_RECORDS = 256;

// Closes a record file; the user database handle is forgotten so nothing closes it twice.
void close_record_file(Program &prog, int handle) {
    dos_close(handle);
    if (handle == prog.store.read_image_handle) prog.store.read_image_record = 0;
    if (handle == prog.store.db_handle) prog.store.db_handle = -1;
}

// Ends the run through code 2 or 3 for record n of the file behind handle. The message names
// the record of the user database that failed: bulk passes (the sort, Global change) read
// records other than the one on screen, and naming that one would send the operator to a
// record that reads well.
void fail_transfer(Program &prog, int handle, uint16_t n, int fatal_code) {
    if (handle == prog.store.db_handle && n > 0) prog.store.current_record = n;
    close_record_file(prog, handle);
    fatal_exit(prog, fatal_code);
}

// Moves the file pointer to record n. Record 0 closes the file and ends through fatal_code.
// A failed seek reports code 12 and gives false: the transfer is skipped.
bool seek_record(Program &prog, int handle, uint16_t n, int fatal_code) {
    if (n == 0) {
        close_record_file(prog, handle);
        fatal_exit(prog, fatal_code);
        return false;
    }
    int64_t start = int64_t{n - 1} * RECORD_SIZE;
    RecordSeek seek = record_position(prog.store, handle, n);
    int64_t at = dos_seek(handle, seek.offset, seek.whence);
    // The board may have grown the file since it was measured: the end is then not where
    // it was, so the start is the only safe reference.
    if (at != start && seek.whence == SEEK_END) at = dos_seek(handle, start, SEEK_SET);
    if (at == start) return true;
    clear_status_line(prog);
    fatal_exit(prog, WARN_SEEK);
    return false;
}

// Reads record n into a buffer, ending through code 2 on a short read; false when skipped.
bool read_into(Program &prog, int handle, uint16_t n, UserRecord &out) {
    if (!seek_record(prog, handle, n, 2)) return false;
    UserRecord record;
    if (dos_read(handle, &record, sizeof record) != RECORD_SIZE) {
        fail_transfer(prog, handle, n, EXIT_READ_RECORD);
        return false;
    }
    out = record;
    return true;
}

// Writes a buffer as record n, ending through code 3 on a short write; false when skipped.
bool write_from(Program &prog, int handle, uint16_t n, UserRecord &in) {
    if (!seek_record(prog, handle, n, 3)) return false;
    if (dos_write(handle, &in, sizeof in) != RECORD_SIZE) {
        fail_transfer(prog, handle, n, EXIT_WRITE_RECORD);
        return false;
    }
    return true;
}

// Two-character task texts of the marker files "ACTIVE??.DAT" in the status folder, in the
// order found, at most limit of them. A missing folder has none.
std::vector<std::string> active_tasks(Program &prog, int limit) {
    std::string pattern = field_text(prog.config.status_path) + "ACTIVE??.DAT";
    std::vector<std::string> tasks;
    for (const std::string &name : dos_find_files(pattern)) {
        if (static_cast<int>(tasks.size()) >= limit) break;
        size_t dot = name.find('.');
        if (dot == std::string::npos || dot < 2) continue;
        tasks.push_back(name.substr(dot - 2, 2));
    }
    return tasks;
}

// The number of a task text as the C library's atoi reads it: leading digits, else 0.
int task_number(const std::string &text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Whether the user of record_buffer is online on one task: 1 not online, 0 online or the
// status file is missing or unreadable (each reported).
int check_task(Program &prog, int task) {
    char name[128];
    std::snprintf(name, sizeof name, "%sLASTUS%2.2d.DAT",
                  field_text(prog.config.status_path).c_str(), task);
    if (!dos_exists(name)) {
        clear_status_line(prog);
        con_glyph_printf(prog, "%s Doesn't Exist", name);
        pause_ms(prog, 2000);
        return 0;
    }
    int handle = open_with_retry(prog, name, DOS_BINARY | DOS_READ | DOS_DENY_NONE, 0, 3, 0, false);
    if (handle < 0) return 0;
    UserRecord online;
    if (dos_read(handle, &online, sizeof online) != RECORD_SIZE) {
        clear_status_line(prog);
        con_glyph_printf(prog, "Error: Reading %s", name);
        pause_ms(prog, 1000);
        dos_close(handle);
        return 0;
    }
    StoreState &store = prog.store;
    store.spare_record = online;
    dos_close(handle);
    if (store.spare_record.user_id != store.record_buffer.user_id) return 1;
    clear_status_line(prog);
    con_glyph_printf(prog, "Changes Ignored!  %s Online on Task %d.",
                     field_text(store.record_buffer.name).c_str(), task);
    pause_ms(prog, 2000);
    store.record_dirty = false;
    return 0;
}

} // namespace

bool fill_read_ahead(Program &prog, RecordReadAhead &ahead, int handle, uint16_t n) {
    ahead.first = ahead.count = 0;
    uint32_t last = prog.store.record_count > n ? prog.store.record_count : n;
    uint32_t want = last - n + 1;
    if (want > READ_AHEAD_RECORDS) want = READ_AHEAD_RECORDS;
    if (!seek_record(prog, handle, n, 2)) return false;
    // Room for a whole block, not filled in first: the read fills what it reports.
    if (ahead.capacity < want) {
        constexpr size_t PAGE = 4096;
        size_t bytes = (size_t{want} * RECORD_SIZE + PAGE - 1) / PAGE * PAGE;
        ahead.block.reset(static_cast<UserRecord *>(std::aligned_alloc(PAGE, bytes)));
        ahead.capacity = ahead.block ? want : 0;
    }
    ahead.records = ahead.block ? ahead.block.get() : &ahead.single;
    if (!ahead.block) want = 1; // no memory for a block: the pass goes on record by record
    ssize_t got = dos_read(handle, ahead.records, want * RECORD_SIZE);
    if (got < static_cast<ssize_t>(RECORD_SIZE)) {
        fail_transfer(prog, handle, n, EXIT_READ_RECORD);
        return false;
    }
    ahead.first = n;
    ahead.count = static_cast<uint32_t>(got) / RECORD_SIZE;
    release_time_slice(prog, 0);
    return true;
}

bool close_database(Program &prog) {
    StoreState &store = prog.store;
    if (store.db_handle < 0) return true;
    int result = dos_close(store.db_handle);
    store.db_handle = -1;
    if (result == 0) return true;
    if (batch_mode(prog.frame))
        con_printf(prog, "\n");
    else
        clear_status_line(prog);
    con_glyph_printf(prog, "Error Closing %s%s! ", prog.config.user_path, prog.config.user_file);
    pause_ms(prog, 2000);
    return false;
}

RecordSeek record_position(const StoreState &store, int handle, uint16_t n) {
    int64_t start = int64_t{n > 0 ? n - 1 : 0} * RECORD_SIZE;
    int half = store.record_count / 2;
    if (half < 1) half = 1;
    bool exact = store.db_length % RECORD_SIZE == 0;
    if (n > half && handle >= 0 && handle == store.db_handle && exact)
        return {SEEK_END, -(store.db_length - start)};
    return {SEEK_SET, start};
}

int open_with_retry(Program &prog, const char *path, int mode, int permission, int attempts,
                    int fatal_code, bool count) {
    if (attempts < 1) attempts = 1;
    if (dos_device(path) == DOS_DEVICE_NONE && !(mode & DOS_CREATE) && !dos_exists(path))
        attempts = 0;
    int handle = -1;
    while (attempts > 0 && handle < 0) {
        handle = dos_open(path, mode, permission);
        if (handle < 0) {
            // Not pause_ms: retries must wait in batch runs too. The screen is sent first,
            // as before every pause.
            screen_flush(prog);
            platform_pause(RETRY_WAIT_MS);
            attempts--;
        }
    }
    if (handle < 0) {
        if (batch_mode(prog.frame))
            con_printf(prog, "\n");
        else
            clear_status_line(prog);
        con_glyph_printf(prog, "Could NOT Open %s ", path);
        if (fatal_code != 0) {
            note_unmapped_lines(prog, {path});
            fatal_exit(prog, fatal_code);
        }
        note_unmapped_status(prog, path, 2000);
        pause_ms(prog, 2000);
    }
    if (count) {
        StoreState &store = prog.store;
        int64_t length = handle >= 0 ? dos_file_length(handle) : 0;
        store.db_handle = handle;
        store.db_exclusive = handle >= 0 && (mode & DOS_DENY_ALL) != 0;
        store.db_length = length > 0 ? length : 0;
        int64_t records = store.db_length / RECORD_SIZE;
        store.record_count = static_cast<uint16_t>(records > MAX_RECORDS ? MAX_RECORDS : records);
        store.current_record = 1;
        if (store.record_count > 0 && store.record_count != prog.config.indexed_record_count)
            store.index_needed = true;
    }
    return handle;
}

void read_record(Program &prog, int handle, uint16_t n) {
    UserRecord record;
    if (!read_into(prog, handle, n, record)) return;
    take_record(prog, handle, n, record);
}

int read_record_block(Program &prog, int handle, uint16_t n, UserRecord *records, int count) {
    if (count <= 0 || !seek_record(prog, handle, n, 2)) return 0;
    ssize_t got = dos_read(handle, records, static_cast<size_t>(count) * RECORD_SIZE);
    return got > 0 ? static_cast<int>(got / RECORD_SIZE) : 0;
}

void write_record_block(Program &prog, int handle, uint16_t n, const UserRecord *records,
                        int count) {
    if (count <= 0 || !seek_record(prog, handle, n, 3)) return;
    size_t bytes = static_cast<size_t>(count) * RECORD_SIZE;
    if (dos_write(handle, records, bytes) != static_cast<ssize_t>(bytes)) {
        close_record_file(prog, handle);
        fatal_exit(prog, EXIT_WRITE_RECORD);
        return;
    }
    release_time_slice(prog, 0);
}

void take_record(Program &prog, int handle, uint16_t n, const UserRecord &record) {
    StoreState &store = prog.store;
    store.record_buffer = record;
    store.read_image = record;
    store.read_image_record = n;
    store.read_image_handle = handle;
    store.record_dirty = normalize_record(store.record_buffer);
    release_time_slice(prog, 0);
}

// Takes into record_buffer what the board wrote to its record since it was read: each field
// the operator left as read gets the value on disk; a field both changed keeps the operator's
// value and is named in board_changed_note. Flag and key words merge bit by bit.
static void merge_board_changes(StoreState &store, const UserRecord &disk) {
    auto *mine = reinterpret_cast<uint8_t *>(&store.record_buffer);
    auto *base = reinterpret_cast<const uint8_t *>(&store.read_image);
    auto *theirs = reinterpret_cast<const uint8_t *>(&disk);
    std::string both;
    for (const RecordField &f : record_fields) {
        bool conflict = false;
        for (int i = f.offset; i < f.offset + f.size; i++) {
            uint8_t operator_bits = mine[i] ^ base[i];
            uint8_t board_bits = theirs[i] ^ base[i];
            // A bit has two values: both sides changing it agree, so bits never conflict.
            if (f.bits) {
                (void)board_bits;
                mine[i] =
                    static_cast<uint8_t>((theirs[i] & ~operator_bits) | (mine[i] & operator_bits));
            }
        }
        if (!f.bits) {
            bool operator_changed = std::memcmp(mine + f.offset, base + f.offset, f.size) != 0;
            bool board_changed = std::memcmp(theirs + f.offset, base + f.offset, f.size) != 0;
            if (!operator_changed)
                std::memcpy(mine + f.offset, theirs + f.offset, f.size);
            else if (board_changed && std::memcmp(mine + f.offset, theirs + f.offset, f.size))
                conflict = true;
        }
        if (conflict) both += std::string(both.empty() ? "" : ", ") + f.name;
    }
    store.board_changed_note = both;
}

// Before record_buffer goes back as record n: when the disk no longer holds what was read,
// the board wrote the record meanwhile, and its changes are merged in.
static void take_board_changes(Program &prog, int handle, uint16_t n) {
    StoreState &store = prog.store;
    store.board_changed_note.clear();
    if (n != store.read_image_record || handle != store.read_image_handle) return;
    // Held deny-all: the board cannot have written it.
    if (store.db_exclusive && handle == store.db_handle) return;
    // A record that cannot be read again is written as before: the write reports any fault.
    int64_t start = int64_t{n - 1} * RECORD_SIZE;
    UserRecord disk;
    if (dos_seek(handle, start, SEEK_SET) != start) return;
    if (dos_read(handle, &disk, sizeof disk) != RECORD_SIZE) return;
    if (std::memcmp(&disk, &store.read_image, sizeof disk) == 0) return;
    merge_board_changes(store, disk);
    store.board_changed_record = n;
    store.read_image = disk;
}

bool show_board_changes(Program &prog) {
    StoreState &store = prog.store;
    if (store.board_changed_note.empty()) return false;
    std::string fields = store.board_changed_note;
    if (fields.size() > 40) fields = fields.substr(0, 37) + "...";
    clear_status_line(prog);
    con_printf(prog, " Record %u: kept your %s; the board had changed it too. ",
               static_cast<unsigned>(store.board_changed_record), fields.c_str());
    store.board_changed_note.clear();
    return true;
}

void write_record(Program &prog, int handle, uint16_t n) {
    StoreState &store = prog.store;
    if (normalize_record(store.record_buffer, false)) store.record_dirty = true;
    if (!store.record_dirty) return;
    take_board_changes(prog, handle, n);
    if (!write_from(prog, handle, n, store.record_buffer)) return;
    store.read_image = store.record_buffer;
    store.record_dirty = false;
    release_time_slice(prog, 0);
}

void RecordReadAhead::FreeBlock::operator()(UserRecord *p) const {
    std::free(p);
}

void read_record_ahead(Program &prog, RecordReadAhead &ahead, int handle, uint16_t n) {
    const UserRecord *record = peek_record_ahead(prog, ahead, handle, n);
    if (!record) return;
    StoreState &store = prog.store;
    store.record_buffer = *record;
    store.record_dirty = normalize_record(store.record_buffer);
}

void write_back(Program &prog) {
    if (user_online_check(prog) == 1)
        write_record(prog, prog.store.db_handle, prog.store.current_record);
    else
        prog.store.record_dirty = false; // never carried to another record's place
}

void read_spare_record(Program &prog, int handle, uint16_t n) {
    if (!read_into(prog, handle, n, prog.store.spare_record)) return;
    normalize_record(prog.store.spare_record);
    release_time_slice(prog, 0);
}

void write_spare_record(Program &prog, int handle, uint16_t n) {
    StoreState &store = prog.store;
    normalize_record(store.spare_record, false);
    if (!write_from(prog, handle, n, store.spare_record)) return;
    // Our own write is not the board's: the record read for the editor now holds this.
    if (n == store.read_image_record && handle == store.read_image_handle)
        store.read_image = store.spare_record;
    release_time_slice(prog, 0);
}

int user_online_check(Program &prog) {
    if (!prog.store.record_dirty) return 1;
    for (const std::string &text : active_tasks(prog, MAX_TASKS_CHECKED))
        if (check_task(prog, task_number(text)) == 0) return 0;
    return 1;
}

bool someone_online(Program &prog) {
    std::string folder = field_text(prog.config.status_path);
    for (const std::string &text : active_tasks(prog, MAX_TASKS_COUNTED))
        if (dos_exists(folder + "LASTUS" + text + ".DAT")) return true;
    return false;
}

int any_user_online(Program &prog) {
    if (!someone_online(prog)) return 0;
    uint16_t flags = prog.frame.run_flags;
    if (batch_mode(prog.frame) && (flags & (RUN_ZAP_REQUESTED | RUN_SORT_REQUESTED)))
        fatal_exit(prog, EXIT_USER_ONLINE);
    clear_status_line(prog);
    fatal_exit(prog, WARN_USER_ONLINE);
    return 14;
}
