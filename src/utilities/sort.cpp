// Sort: the dialog or the batch banner, key extraction, the in-memory shell sort, and the
// two ways of moving the records on disk.
#include "utilities/sort.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "program.h"
#include "userdb/record_store.h"
#include "utilities/user_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t KEY_BITS = 0x7FFF;
constexpr uint8_t HIDDEN_PRIVILEGE = 0xE0;
constexpr int FAST_THRESHOLD = 35;    // percent of the database that must move to copy it
constexpr uint16_t COPY_CHUNK = 1024; // records per read and write of the copy method (1 MiB)

// The key bits in the order the banner (and everything else) tests them, with their names.
struct KeyName {
    uint16_t code;
    const char *name;
};
constexpr KeyName KEY_NAMES[] = {
    {SORT_PRIVILEGE, "Privilege"},
    {SORT_LAST_NAME, "Last Name"},
    {SORT_FIRST_NAME, "First Name"},
    {SORT_CITY, "City"},
    {SORT_PHONE, "Telephone"},
    {SORT_FIRST_ALIAS, "First Alias Name"},
    {SORT_LAST_ALIAS, "Last Alias Name"},
    {SORT_CALLS, "Calls"},
    {SORT_BIRTHDAY, "Birthday"},
    {SORT_LAST_CALL, "Last Call"},
};

// The one key a key word stands for (its first bit in the banner order), or 0.
uint16_t key_kind(uint16_t code) {
    for (const KeyName &k : KEY_NAMES)
        if (code & k.code) return k.code;
    return 0;
}

// Blank for a key or a name: a NUL, a control character, a space or any byte from 0x80 up.
bool is_blank(uint8_t c) {
    return c <= 0x20 || c >= 0x80;
}

// Copies the first 11 bytes of a text (at most size bytes, cut at its NUL) into key.
void text_key(const char *text, size_t size, uint8_t *key) {
    for (size_t i = 0; i < 11 && i < size && text[i] != '\0'; ++i)
        key[i] = static_cast<uint8_t>(text[i]);
}

// The direction word of a key word.
const char *direction_name(uint16_t code) {
    return (code & SORT_DESCENDING) ? "Descending" : "Ascending";
}

// A phase's percentage, printed in place whenever p / step changes.
struct Progress {
    int step = 1;
    int last = -1;
};

// The progress step for a range of n records.
int progress_step(uint32_t n) {
    if (n < 100) return 20;
    if (n < 200) return 14;
    if (n < 300) return 10;
    if (n < 400) return 8;
    if (n < 500) return 4;
    if (n < 600) return 2;
    return 1;
}

void show_progress(Program &prog, Progress &progress, int p) {
    int value = p / progress.step;
    if (value == progress.last) return;
    progress.last = value;
    con_printf(prog, "%3i%%\b\b\b\b", p);
}

// One sort: its range, its table, and what happened.
struct SortRun {
    uint16_t first = 0;
    uint16_t last = 0;
    std::vector<SortEntry> table;
    // records[i]: the record at position first + i, read once with the keys; the in-place
    // method carries out its exchanges here and writes back only the positions they touched.
    std::vector<UserRecord> records;
    // holder[i]: the former number of the record that stands at position first + i now, so
    // the per-user files can follow even an interrupted in-place update.
    std::vector<uint16_t> holder;
    bool live = false;    // the database was the board's own at the start
    bool moved = false;   // a method has moved records
    long kill_after = -1; // test hook: records written to the work file before SIGKILL
};

// The database's DOS path: user_path followed by user_file.
std::string database_path(const Program &prog) {
    return field_text(prog.config.user_path) + field_text(prog.config.user_file);
}

// Prints a message on its own line in batch mode, on the cleared status line otherwise.
void status_message(Program &prog, const char *text) {
    if (batch_mode(prog.frame))
        con_printf(prog, "\n");
    else
        clear_status_line(prog);
    con_printf(prog, "%s", text);
}

// Closes the database if it is open and opens it shared again (current_record becomes 1).
void reopen_shared(Program &prog) {
    if (prog.store.db_handle >= 0) {
        dos_close(prog.store.db_handle);
        prog.store.db_handle = -1;
    }
    open_with_retry(prog, database_path(prog).c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 3, EXIT_DB_OPEN, true);
}

// Test hook for the crash tests: DARO_SORT_KILL_AFTER=N ends the program with SIGKILL once N
// records are in the work file (record_count + 1: once it is closed, + 2: after the replace).
long kill_point() {
    const char *text = std::getenv("DARO_SORT_KILL_AFTER");
    if (!text || !*text) return -1;
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    return (end && *end == '\0' && n >= 0) ? n : -1;
}

void maybe_kill(const SortRun &run, long reached) {
    if (run.kill_after >= 0 && reached >= run.kill_after) kill(getpid(), SIGKILL);
}

// Reads one key of choices (upper-cased), Enter or Esc; extended keys are ignored whole.
int read_key_of(Program &prog, const char *choices) {
    for (;;) {
        int c = get_key(prog);
        if (c == 0) {
            get_key_raw(prog);
            continue;
        }
        if (c == KEY_ENTER || c == KEY_ESC || (c > 0 && c < 256 && std::strchr(choices, c)))
            return c;
    }
}

// Asks for one key of the dialog: its code, 0 for Enter when none_on_enter, -1 for Esc.
int ask_sort_key(Program &prog, bool none_on_enter) {
    int c = read_key_of(prog, "PNCHA#BT");
    if (c == KEY_ESC) return -1;
    if (c == KEY_ENTER) return none_on_enter ? 0 : SORT_PRIVILEGE;
    if (c == 'N' || c == 'A') {
        con_printf(prog, c == 'N' ? "'Real Name'" : "'Alias'");
        int part = ask_first_or_last(prog);
        if (part == KEY_ESC) return -1;
        if (c == 'N') return part == 'F' ? SORT_FIRST_NAME : SORT_LAST_NAME;
        return part == 'F' ? SORT_FIRST_ALIAS : SORT_LAST_ALIAS;
    }
    switch (c) {
    case 'C':
        return SORT_CITY;
    case 'H':
        return SORT_PHONE;
    case '#':
        return SORT_CALLS;
    case 'B':
        return SORT_BIRTHDAY;
    case 'T':
        return SORT_LAST_CALL;
    default:
        return SORT_PRIVILEGE;
    }
}

// Asks the direction of a key: the key with its direction bit, or -1 for Esc.
int ask_order(Program &prog, const char *question, int code) {
    clear_status_line(prog);
    con_printf(prog, "%s", question);
    int c = read_key_of(prog, "AD");
    if (c == KEY_ESC) return -1;
    return c == 'A' ? (code & KEY_BITS) : (code | SORT_DESCENDING);
}

// The interactive dialog: keys into sort_primary and sort_secondary, the range into run.
// False when the sort ends.
bool sort_dialog(Program &prog, SortRun &run) {
    FrameState &f = prog.frame;
    uint16_t count = prog.store.record_count;
    run.first = 2;
    run.last = count;
    f.sort_primary = f.sort_secondary = 0;
    clear_status_line(prog);
    con_printf(prog, "Primary [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime][P] ");
    int code = ask_sort_key(prog, false);
    if (code < 0) return false;
    code = ask_order(prog, "Primary Order [Ascending/Descending] [D]: ", code);
    if (code < 0) return false;
    f.sort_primary = static_cast<uint16_t>(code);
    clear_status_line(prog);
    con_printf(prog, "Second [Priv/Name/City/pHone/Alias/#calls/Bday/lastTime/<cr>=None]:");
    code = ask_sort_key(prog, true);
    if (code < 0) return false;
    if ((code & KEY_BITS) == (f.sort_primary & KEY_BITS)) {
        clear_status_line(prog);
        con_printf(prog, "Primary and Secondary Sort Keys CANNOT Match! ");
        pause_ms(prog, 1000);
        return false;
    }
    if (code != 0) {
        code = ask_order(prog, "Second Order [Ascending/Descending] [D]: ", code);
        if (code < 0) return false;
    }
    f.sort_secondary = static_cast<uint16_t>(code);
    clear_status_line(prog);
    con_printf(prog, "Starting Record [%u]: ", 2u);
    int n = read_number(prog);
    if (n == -1) return false;
    if (n != -2) {
        if (n < 1 || n > count - 1) return false;
        run.first = static_cast<uint16_t>(n);
    }
    con_printf(prog, "  Ending Record [%u]: ", static_cast<unsigned>(count));
    n = read_number(prog);
    if (n == -1) return false;
    if (n != -2) {
        if (n <= run.first || n > count) return false;
        run.last = static_cast<uint16_t>(n);
    }
    return true;
}

// The batch banner: the range and the keys as the command line gave them.
void sort_banner(Program &prog, const SortRun &run) {
    const FrameState &f = prog.frame;
    con_printf(prog, "\nSorting Records %u to %u by ", static_cast<unsigned>(run.first),
               static_cast<unsigned>(run.last));
    con_printf(prog, "%s %s", direction_name(f.sort_primary), sort_key_name(f.sort_primary));
    if (f.sort_secondary != 0)
        con_printf(prog, ", %s %s", direction_name(f.sort_secondary),
                   sort_key_name(f.sort_secondary));
}

// The default secondary key: Last Name under a privilege sort, else Privilege, descending.
uint16_t default_secondary(uint16_t primary) {
    return (primary & SORT_PRIVILEGE) ? (SORT_LAST_NAME | SORT_DESCENDING)
                                      : (SORT_PRIVILEGE | SORT_DESCENDING);
}

// The check_abort of a long loop: true when the operator asked to stop.
bool abort_requested(Program &prog) {
    if (batch_mode(prog.frame) || !key_waiting(prog)) return false;
    return check_abort(prog) == -1;
}

// Reads the range into the table with one large read; the records stay in memory for the
// update. False when aborted.
bool read_range(Program &prog, SortRun &run) {
    FrameState &f = prog.frame;
    uint32_t n = run.last - run.first + 1u;
    bool alias_mode = (prog.config.option_flags & OPT_ALIAS_MODE) != 0;
    status_message(prog, "Reading... ");
    int handle = prog.store.db_handle;
    int got = read_record_block(prog, handle, run.first, run.records.data(), static_cast<int>(n));
    Progress progress{progress_step(n)};
    for (uint32_t r = run.first; r <= run.last; ++r) {
        uint32_t i = r - run.first;
        SortEntry &e = run.table[i];
        e.former = e.source = static_cast<uint16_t>(r);
        if (abort_requested(prog)) return false;
        show_progress(prog, progress, static_cast<int>(100 - (run.last - r) * 100 / n));
        UserRecord &rec = run.records[i];
        if (i < static_cast<uint32_t>(got > 0 ? got : 0)) {
            normalize_record(rec); // as read_record takes it
        } else {
            // Past the end of the file: the single read reports it and ends the run.
            read_record(prog, handle, static_cast<uint16_t>(r));
            rec = prog.store.record_buffer;
        }
        if (f.sort_secondary == 0) f.sort_secondary = default_secondary(f.sort_primary);
        build_sort_key(rec, f.sort_primary, f.sort_secondary, alias_mode, e.key1);
        build_sort_key(rec, f.sort_secondary, f.sort_primary, alias_mode, e.key2);
    }
    release_time_slice(prog, 0);
    return true;
}

int compare_entries(const Program &prog, const void *x, const void *y) {
    return compare_sort_entries(prog.frame, *static_cast<const SortEntry *>(x),
                                *static_cast<const SortEntry *>(y));
}

// Sorts the table with the time slices given away at a fifth of the usual rate.
void sort_table(Program &prog, SortRun &run) {
    con_printf(prog, "Sorting... ");
    uint16_t frequency = prog.config.timeslice_frequency;
    release_time_slice(prog, static_cast<uint16_t>(frequency * 5));
    shell_sort(prog, run.table.data(), run.table.size(), sizeof(SortEntry), compare_entries);
    release_time_slice(prog, frequency);
    con_printf(prog, ".\b");
}

// Ends a copy that failed with code: the partial work file goes, so that a full disk gets
// its space back and the board keeps room to write; the database was not touched.
void drop_work_file(Program &prog, int work, const char *work_path, int code) {
    if (work >= 0) dos_close(work);
    dos_delete(work_path);
    fatal_exit(prog, code);
}

// Writes count records from buffer to the work file; ends through code 3 when it cannot.
void write_work_records(Program &prog, int work, const char *work_path, const UserRecord *buffer,
                        uint32_t count) {
    size_t bytes = size_t{count} * RECORD_SIZE;
    if (dos_write(work, buffer, bytes) == static_cast<ssize_t>(bytes)) return;
    drop_work_file(prog, work, work_path, EXIT_WRITE_RECORD);
}

// Reads count records from record first of the database into buffer; code 2 when short
// (the work file of the copy then goes).
void read_database_records(Program &prog, uint32_t first, UserRecord *buffer, uint32_t count,
                           int work, const char *work_path) {
    int handle = prog.store.db_handle;
    size_t bytes = size_t{count} * RECORD_SIZE;
    ssize_t got = -1;
    if (dos_seek(handle, int64_t{first - 1} * RECORD_SIZE, SEEK_SET) >= 0)
        got = dos_read(handle, buffer, bytes);
    if (got == static_cast<ssize_t>(bytes)) return;
    dos_close(handle);
    prog.store.db_handle = -1;
    // The message names the first record that was not read whole.
    if (got > 0) first += static_cast<uint32_t>(got / RECORD_SIZE);
    prog.store.current_record = static_cast<uint16_t>(first);
    drop_work_file(prog, work, work_path, EXIT_READ_RECORD);
}

// The copy method: every record of the database once into the work file, in large chunks,
// the moving ones from their sources; then the flushed work file replaces the database in one
// rename, so the board always has a whole user file. False when the work file cannot be
// opened (the database is then untouched).
bool copy_method(Program &prog, SortRun &run, Progress &progress) {
    char work_path[96];
    std::snprintf(work_path, sizeof work_path, "%s%s.$$$",
                  field_text(prog.config.user_path).c_str(),
                  field_text(prog.frame.program_name).c_str());
    int work = open_with_retry(
        prog, work_path, DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE | DOS_CREATE | DOS_TRUNCATE,
        DOS_PERM_READ | DOS_PERM_WRITE, 3, 0, false);
    if (work < 0) return false;
    uint16_t count = prog.store.record_count;
    std::vector<UserRecord> chunk(COPY_CHUNK);
    for (uint32_t start = 1; start <= count; start += COPY_CHUNK) {
        uint32_t in_chunk = count - start + 1 < COPY_CHUNK ? count - start + 1 : COPY_CHUNK;
        read_database_records(prog, start, chunk.data(), in_chunk, work, work_path);
        for (uint32_t k = 0; k < in_chunk; ++k) {
            uint32_t j = start + k;
            UserRecord &rec = chunk[k];
            if (j >= run.first && j <= run.last) {
                SortEntry &e = run.table[j - run.first];
                if (e.source != j) {
                    // The database is held deny-all: the copy read with the keys is current.
                    rec = run.records[e.source - run.first];
                    e.source = static_cast<uint16_t>(j);
                }
            }
            // As a read and a write of the record: every fix-up is applied.
            normalize_record(rec);
            show_progress(prog, progress, static_cast<int>((j + 1) * 100 / count));
        }
        release_time_slice(prog, 0);
        write_work_records(prog, work, work_path, chunk.data(), in_chunk);
        maybe_kill(run, start + in_chunk - 1);
    }
    if (dos_close(work) != 0) drop_work_file(prog, -1, work_path, EXIT_DB_REPLACE);
    maybe_kill(run, long{count} + 1);
    // The replace flushes the work file with the database's permissions in one go before it
    // takes the database's name, and is made while the database is still held, so nobody
    // opens the old file in between.
    if (dos_replace(work_path, database_path(prog)) != 0)
        drop_work_file(prog, -1, work_path, EXIT_DB_REPLACE);
    maybe_kill(run, long{count} + 2);
    dos_close(prog.store.db_handle);
    prog.store.db_handle = -1;
    run.moved = true;
    return true;
}

// Writes the positions of the range that the in-place exchanges touched, each run of adjacent
// ones with one positioned write.
void write_touched(Program &prog, SortRun &run, const std::vector<uint8_t> &touched) {
    size_t n = touched.size();
    for (size_t i = 0; i < n;) {
        if (!touched[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && touched[end]) {
            normalize_record(run.records[end], false); // as write_record sends it
            ++end;
        }
        write_record_block(prog, prog.store.db_handle, static_cast<uint16_t>(run.first + i),
                           &run.records[i], static_cast<int>(end - i));
        i = end;
    }
}

// The in-place method: each position whose record is elsewhere exchanges with it. The
// exchanges are made on the records in memory and the touched positions written at the end
// (or at an abort), so the file ends exactly as after the same exchanges one by one. False
// when aborted (the exchanges made so far stay).
bool in_place_method(Program &prog, SortRun &run, Progress &progress) {
    uint32_t n = run.table.size();
    std::vector<uint8_t> touched(n, 0);
    // holder_of[p]: the index of the entry whose source is first + p.
    std::vector<uint16_t> holder_of(n);
    for (uint32_t i = 0; i < n; ++i)
        holder_of[run.table[i].source - run.first] = static_cast<uint16_t>(i);
    for (uint32_t q = run.first; q <= run.last; ++q) {
        uint32_t i = q - run.first;
        SortEntry &e = run.table[i];
        if (abort_requested(prog)) {
            write_touched(prog, run, touched);
            return false;
        }
        if (e.source != q) {
            uint32_t s = e.source - run.first;
            std::swap(run.records[i], run.records[s]);
            touched[i] = touched[s] = 1;
            run.moved = true;
            // The entry that wanted the record that was at q (now at s) takes it from s.
            uint16_t k = holder_of[i];
            run.table[k].source = e.source;
            holder_of[s] = k;
            holder_of[i] = static_cast<uint16_t>(i);
            std::swap(run.holder[i], run.holder[s]);
            e.source = static_cast<uint16_t>(q);
        }
        show_progress(prog, progress,
                      static_cast<int>(100 - (run.last - q) * 100 / (run.last - run.first)));
    }
    write_touched(prog, run, touched);
    return true;
}

// The end of a sort that reached the update: reopen, renumber the per-user files, report.
void finish_sort(Program &prog, SortRun &run, uint32_t moving) {
    reopen_shared(prog);
    if (moving > 0) {
        prog.editor.tag_table.clear();
        prog.store.index_needed = true;
        if (run.live && run.moved) renumber_user_files(prog, run.first, run.last, run.holder);
        con_printf(prog, "Done.");
        if (!batch_mode(prog.frame)) clear_status_line(prog);
    } else {
        con_printf(prog, " No Records Moved. ");
    }
}

// Ends a sort before the update: the database is opened shared again and the record reread.
void abandon_sort(Program &prog) {
    reopen_shared(prog);
    read_record(prog, prog.store.db_handle, prog.store.current_record);
}

} // namespace

const char *sort_key_name(uint16_t code) {
    for (const KeyName &k : KEY_NAMES)
        if (code & k.code) return k.name;
    return "?";
}

void name_parts(const char *field, size_t size, char *first_part, char *last_part) {
    char buffer[36] = {};
    std::memcpy(buffer, field, size < sizeof buffer ? size : sizeof buffer);
    int i = size >= 36 ? 35 : 31;
    while (i > 0 && is_blank(static_cast<uint8_t>(buffer[i])))
        --i;
    int space = -1;
    for (int k = i; k >= 1; --k) {
        if (buffer[k] == ' ') {
            space = k;
            break;
        }
    }
    std::memset(first_part, 0, 37);
    std::memset(last_part, 0, 37);
    if (space < 0) {
        std::memcpy(first_part, buffer, sizeof buffer);
        return;
    }
    std::memcpy(first_part, buffer, static_cast<size_t>(space));
    std::memcpy(last_part, buffer + space + 1, sizeof buffer - static_cast<size_t>(space) - 1);
}

void build_sort_key(const UserRecord &record, uint16_t code, uint16_t other, bool alias_mode,
                    uint8_t *key) {
    std::memset(key, 0, 12);
    uint16_t kind = key_kind(code);
    uint16_t other_kind = key_kind(other);
    const char *name = alias_mode ? record.alias : record.name;
    size_t name_size = alias_mode ? sizeof record.alias : sizeof record.name;
    const char *alias = alias_mode ? record.name : record.alias;
    size_t alias_size = alias_mode ? sizeof record.name : sizeof record.alias;
    char first[37], last[37];
    switch (kind) {
    case SORT_PRIVILEGE:
        key[0] = record.privilege;
        return;
    case SORT_CITY:
        return text_key(record.city, sizeof record.city, key);
    case SORT_PHONE:
        return text_key(record.phone, sizeof record.phone, key);
    case SORT_CALLS:
        key[0] = static_cast<uint8_t>(record.calls >> 8);
        key[1] = static_cast<uint8_t>(record.calls);
        return;
    case SORT_BIRTHDAY:
        key[0] = record.birth_month;
        key[1] = record.birth_day;
        key[2] = static_cast<uint8_t>(record.birth_year >> 8);
        key[3] = static_cast<uint8_t>(record.birth_year);
        return;
    case SORT_LAST_CALL: {
        uint32_t t = static_cast<uint32_t>(record.last_call);
        for (int b = 0; b < 4; ++b)
            key[b] = static_cast<uint8_t>(t >> (24 - 8 * b));
        return;
    }
    case SORT_FIRST_NAME:
    case SORT_LAST_NAME:
        name_parts(name, name_size, first, last);
        break;
    case SORT_FIRST_ALIAS:
    case SORT_LAST_ALIAS:
        name_parts(alias, alias_size, first, last);
        break;
    default:
        return;
    }
    if (kind == SORT_FIRST_NAME || kind == SORT_FIRST_ALIAS) return text_key(first, 37, key);
    uint8_t lead = static_cast<uint8_t>(last[0]);
    uint16_t matching_first = kind == SORT_LAST_NAME ? SORT_FIRST_NAME : SORT_FIRST_ALIAS;
    if ((lead >= 0x20 && lead <= 0x7F) || other_kind == matching_first)
        return text_key(last, 37, key);
    text_key(first, 37, key);
}

int compare_sort_keys(uint16_t code, const uint8_t *x, const uint8_t *y) {
    int natural = 0;
    switch (key_kind(code)) {
    case 0:
        return 0;
    case SORT_PRIVILEGE: {
        int rx = x[0] == HIDDEN_PRIVILEGE ? -1 : x[0];
        int ry = y[0] == HIDDEN_PRIVILEGE ? -1 : y[0];
        natural = ry - rx;
        break;
    }
    case SORT_CALLS:
    case SORT_LAST_CALL:
        // Big-endian bytes: the larger number has the larger first differing byte.
        natural = std::memcmp(y, x, 4);
        break;
    case SORT_BIRTHDAY: {
        int yx = x[2] << 8 | x[3], yy = y[2] << 8 | y[3];
        if (yx != yy)
            natural = yy - yx;
        else if (x[0] != y[0])
            natural = y[0] - x[0];
        else
            natural = y[1] - x[1];
        break;
    }
    default: {
        bool bx = is_blank(x[0]), by = is_blank(y[0]);
        if (bx != by)
            natural = bx ? 1 : -1;
        else
            natural =
                std::strcmp(reinterpret_cast<const char *>(x), reinterpret_cast<const char *>(y));
        break;
    }
    }
    if (natural == 0) return 0;
    int sign = natural < 0 ? -1 : 1;
    return (code & SORT_DESCENDING) ? sign : -sign;
}

int compare_sort_entries(const FrameState &frame, const SortEntry &x, const SortEntry &y) {
    int r = compare_sort_keys(frame.sort_primary, x.key1, y.key1);
    if (r != 0) return r;
    return compare_sort_keys(frame.sort_secondary, x.key2, y.key2);
}

void shell_sort(Program &prog, void *table, size_t count, size_t size, SortCompare compare) {
    static const char spinner[] = "-\\|/";
    uint8_t *base = static_cast<uint8_t *>(table);
    size_t h = 1;
    while (h < count)
        h = 3 * h + 1;
    int turn = 0;
    while (h / 3 != 0) {
        h /= 3;
        con_printf(prog, "%c\b", spinner[turn++ % 4]);
        for (size_t i = h; i < count; ++i) {
            release_time_slice(prog, 0);
            size_t j = i - h;
            while (compare(prog, base + j * size, base + (j + h) * size) > 0) {
                uint8_t *a = base + j * size, *b = base + (j + h) * size;
                for (size_t k = 0; k < size; ++k)
                    std::swap(a[k], b[k]);
                if (j < h) break;
                j -= h;
            }
        }
    }
}

void sort_database(Program &prog) {
    FrameState &f = prog.frame;
    StoreState &store = prog.store;
    SortRun run;
    run.live = f.live_database;
    if (run.live && any_user_online(prog) != 0) return;
    run.first = f.sort_start != 0 ? f.sort_start : 2;
    run.last = f.sort_end != 0 ? f.sort_end : store.record_count;
    bool batch = batch_mode(f);
    if (!batch && !sort_dialog(prog, run)) return;
    if (batch) sort_banner(prog, run);
    if (run.last <= run.first) {
        status_message(prog, "Sort range error.");
        pause_ms(prog, 1000);
        return;
    }
    uint32_t n = run.last - run.first + 1u;
    if (size_t{n} * sizeof(SortEntry) >= SORT_TABLE_LIMIT) {
        // A line of its own in batch mode, not run on after the banner.
        if (batch) con_printf(prog, "\n");
        con_printf(prog, "Too Many Records. ");
        pause_ms(prog, 1000);
        return;
    }
    try {
        run.table.assign(n, SortEntry{});
        run.holder.resize(n);
        run.records.resize(n);
    } catch (const std::bad_alloc &) {
        char text[80];
        std::snprintf(text, sizeof text, "Could NOT Allocate Memory for Sort!  Requires %lu Bytes.",
                      static_cast<unsigned long>(n * sizeof(SortEntry)));
        status_message(prog, text);
        pause_ms(prog, 2000);
        return;
    }
    if (store.db_handle >= 0) dos_close(store.db_handle);
    store.db_handle = -1;
    if (open_with_retry(prog, database_path(prog).c_str(),
                        DOS_BINARY | DOS_READ_WRITE | DOS_DENY_ALL, DOS_PERM_READ | DOS_PERM_WRITE,
                        3, 0, true) < 0) {
        abandon_sort(prog);
        // From cron a sort that never ran must not look like one that did.
        if (batch_mode(prog.frame)) fatal_exit(prog, EXIT_DB_OPEN);
        return;
    }
    // A caller may have come online since the check, while the dialog or the retries of the
    // open went on; the file is held now, so a check here is the last word.
    if (run.live && any_user_online(prog) != 0) return abandon_sort(prog);
    if (!read_range(prog, run)) return abandon_sort(prog);
    sort_table(prog, run);

    uint32_t moving = 0;
    for (uint32_t i = 0; i < n; ++i) {
        run.holder[i] = static_cast<uint16_t>(run.first + i);
        if (run.table[i].source != run.first + i) moving++;
    }
    if (moving > 0) store.index_needed = true;
    int p = store.record_count > 0 ? static_cast<int>(moving * 100 / store.record_count) : 0;
    con_printf(prog, "Updating... ");
    int threshold = (prog.config.sort_zap_method & 0x01) ? FAST_THRESHOLD : 0;
    Progress progress{progress_step(n)};
    run.kill_after = kill_point();
    if (p >= threshold) {
        if (copy_method(prog, run, progress)) {
            for (uint32_t i = 0; i < n; ++i)
                run.holder[i] = run.table[i].former;
        } else {
            con_printf(prog, "Error? ");
            p = 0;
        }
    }
    if (threshold > 0 && p < threshold && !in_place_method(prog, run, progress)) {
        // Stopped part way: the files follow the records exchanged so far.
        reopen_shared(prog);
        if (run.moved) {
            prog.editor.tag_table.clear();
            if (run.live) renumber_user_files(prog, run.first, run.last, run.holder);
        }
        read_record(prog, store.db_handle, store.current_record);
        return;
    }
    finish_sort(prog, run, moving);
    run.table.clear();
    if (!batch) pause_ms(prog, 1000);
    read_record(prog, store.db_handle, store.current_record);
}
