#include "frame/prm_file.h"
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/path_note.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/le_bytes.h"
#include "platform/text_case.h"
#include "program.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The board's parameter file, version 18 (little-endian): a fixed part of 796 bytes, then a
// heap of NUL-terminated texts named by their offset from the heap's first byte. Only these
// fields are used:
//
// Offset  Size  Field
// 0       1     version, 18
// 145     1     bit 0x04: passwords are encrypted
// 451     1     bit 0x04: alias mode
// 455     1     privilege given to expired users by the zap
// 462     2     default day count of the expiration reset
// 546     2     heap offset: folder of the special files named in a record (oec_path)
// 548     2     heap offset: folder of the index program (index_path)
// 560     2     heap offset: full path of the board's user database
// 566     2     heap offset: folder of the special announcement files (spann_path)
// 644     2     heap offset: status folder (status_path)
// 796     ...   heap; its last two bytes (the file's last two) are not read
struct PrmFixed {
    uint8_t version;
    uint8_t unused_1[144];
    uint8_t password_flags; // PRM_ENCRYPTED_BIT
    uint8_t unused_146[305];
    uint8_t alias_flags; // PRM_ALIAS_BIT
    uint8_t unused_452[3];
    uint8_t expired_privilege;
    uint8_t unused_456[6];
    uint16_t expire_days;
    uint8_t unused_464[82];
    uint16_t oec_path;
    uint16_t index_path;
    uint8_t unused_550[10];
    uint16_t user_file_path;
    uint8_t unused_562[4];
    uint16_t spann_path;
    uint8_t unused_568[76];
    uint16_t status_path;
    uint8_t unused_646[150];
};

static_assert(std::endian::native == std::endian::little, "the file is stored little-endian");
static_assert(sizeof(PrmFixed) == PRM_FIXED_SIZE);
static_assert(sizeof FrameState::prm_fixed == PRM_FIXED_SIZE);
static_assert(offsetof(PrmFixed, version) == 0);
static_assert(offsetof(PrmFixed, password_flags) == 145);
static_assert(offsetof(PrmFixed, alias_flags) == 451);
static_assert(offsetof(PrmFixed, expired_privilege) == 455);
static_assert(offsetof(PrmFixed, expire_days) == 462);
static_assert(offsetof(PrmFixed, oec_path) == 546);
static_assert(offsetof(PrmFixed, index_path) == 548);
static_assert(offsetof(PrmFixed, user_file_path) == 560);
static_assert(offsetof(PrmFixed, spann_path) == 566);
static_assert(offsetof(PrmFixed, status_path) == 644);

namespace {

// The bit of password_flags and of alias_flags.
constexpr uint8_t PRM_ENCRYPTED_BIT = 0x04;
constexpr uint8_t PRM_ALIAS_BIT = 0x04;

// Heap offsets are 16-bit, so no text starts past this many bytes of the heap.
constexpr int64_t HEAP_READ_LIMIT = 0x10000 + 64;

} // namespace

// The fixed part kept in the frame's state as a struct.
static PrmFixed fixed_of(const Program &prog) {
    PrmFixed fixed;
    std::memcpy(&fixed, prog.frame.prm_fixed, sizeof fixed);
    return fixed;
}

// The heap text at offset, upper-cased; empty when the offset lies outside the heap, cut at
// the heap's end.
static std::string heap_text(const std::vector<uint8_t> &heap, int64_t length, unsigned offset) {
    if (offset >= length) return {};
    const char *p = reinterpret_cast<const char *>(heap.data()) + offset;
    return upper_text(std::string_view(p, strnlen(p, length - offset)));
}

// Applies the values of a good parameter file to the settings.
static void apply_prm(Program &prog, const PrmFixed &fixed, const std::vector<uint8_t> &heap,
                      int64_t length) {
    ConfigRecord &c = prog.config;
    FrameState &f = prog.frame;
    c.option_flags &= static_cast<uint16_t>(~(OPT_ENCRYPTED_PASSWORDS | OPT_ALIAS_MODE));
    c.option_flags |= f.prm_option_bits;

    std::string user = heap_text(heap, length, fixed.user_file_path);
    set_field_text(f.prm_user_file_path, sizeof f.prm_user_file_path, user);
    size_t sep = user.find_last_of("\\/");
    if (sep != std::string::npos) {
        set_field_text(c.user_file, sizeof c.user_file, std::string_view(user).substr(sep + 1));
        set_field_text(c.user_path, sizeof c.user_path, std::string_view(user).substr(0, sep + 1));
    }
    set_field_text(c.status_path, sizeof c.status_path, heap_text(heap, length, fixed.status_path));
    set_field_text(c.index_path, sizeof c.index_path, heap_text(heap, length, fixed.index_path));
    set_field_text(f.oec_path, sizeof f.oec_path, heap_text(heap, length, fixed.oec_path));
    set_field_text(f.spann_path, sizeof f.spann_path, heap_text(heap, length, fixed.spann_path));
    if (f.expire_days < 5) f.expire_days = static_cast<int16_t>(fixed.expire_days);
}

void read_prm(Program &prog) {
    std::string name(field_text(prog.config.opus_path, sizeof prog.config.opus_path));
    name += field_text(prog.config.prm_file, sizeof prog.config.prm_file);
    if (name.empty()) return;
    int fd =
        open_with_retry(prog, name.c_str(), DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0, 2, 0, false);
    if (fd < 0) return;
    // The heap is read up to the file's last two bytes, into a zeroed buffer.
    int64_t heap_length = dos_file_length(fd) - (PRM_FIXED_SIZE + 2);
    if (heap_length < 0) heap_length = 0;
    if (heap_length > HEAP_READ_LIMIT) heap_length = HEAP_READ_LIMIT;
    std::vector<uint8_t> heap;
    try {
        heap.assign(static_cast<size_t>(heap_length) + 3, 0);
    } catch (const std::bad_alloc &) {
        con_printf(prog, "Error: Could not allocate space for PRM file!\n");
        pause_ms(prog, 1000);
        dos_close(fd);
        return;
    }
    PrmFixed fixed;
    if (dos_read(fd, &fixed, PRM_FIXED_SIZE) != PRM_FIXED_SIZE) {
        con_printf(prog, "Error Reading PRM file!\n");
        pause_ms(prog, 1000);
        dos_close(fd);
        return;
    }
    FrameState &f = prog.frame;
    std::memcpy(f.prm_fixed, &fixed, PRM_FIXED_SIZE);
    f.prm_read = true;
    f.prm_option_bits = static_cast<uint16_t>(
        ((fixed.password_flags & PRM_ENCRYPTED_BIT) ? OPT_ENCRYPTED_PASSWORDS : 0) |
        ((fixed.alias_flags & PRM_ALIAS_BIT) ? OPT_ALIAS_MODE : 0));
    if (fixed.version != PRM_VERSION) {
        con_printf(prog, "\nWrong PRM Version! [v%d] (v18 PRM file required)\n", fixed.version);
        dos_close(fd);
        pause_ms(prog, 1000);
        return;
    }
    if (dos_read(fd, heap.data(), heap_length) != heap_length) {
        con_printf(prog, "Error Reading PRM file!\n");
        pause_ms(prog, 1000);
        dos_close(fd);
        return;
    }
    release_time_slice(prog, 0);
    apply_prm(prog, fixed, heap, heap_length);
    dos_close(fd);
}

uint8_t expired_privilege(const Program &prog) {
    return fixed_of(prog).expired_privilege;
}

// The current folder for user_path: upper case with a trailing separator; empty when it does
// not fit the field (names are then opened relative to the current folder).
static std::string current_folder_field() {
    std::string dir = dos_current_dir();
    return dir.size() < sizeof ConfigRecord::user_path ? dir : std::string();
}

// The folder part of a path (up to and including its last separator); "" when it has none.
static std::string folder_of(const std::string &path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

// The places the index program is looked for, in order.
static std::vector<std::string> index_program_candidates(Program &prog) {
    const ConfigRecord &c = prog.config;
    std::string program(field_text(c.index_program, sizeof c.index_program));
    std::vector<std::string> candidates;
    if (!(prog.frame.run_flags & RUN_USER_FILE_GIVEN))
        candidates.push_back(dos_current_dir() + program);
    candidates.push_back(std::string(field_text(c.opus_path, sizeof c.opus_path)) + program);
    candidates.push_back(
        std::string(field_text(prog.frame.program_dir, sizeof prog.frame.program_dir)) + program);
    candidates.push_back(std::string(field_text(c.index_path, sizeof c.index_path)) + program);
    return candidates;
}

// Looks for the index program in the usual places; returns where it was found or "".
static std::string find_index_program(Program &prog) {
    for (const std::string &path : index_program_candidates(prog))
        if (dos_exists(path)) return path;
    return {};
}

// Offers to create a missing database in the current folder; ends the run when declined.
static void create_database(Program &prog) {
    ConfigRecord &c = prog.config;
    new_user_record(prog, prog.store.record_buffer);
    con_glyph_printf(prog, "%s NOT Found!\nCreate in Current Directory? [y,N] ", c.user_file);
    if (ask_yes_no(prog) != 'Y') fatal_exit(prog, EXIT_ABNORMAL);
    int fd = dos_open(field_text(c.user_file, sizeof c.user_file),
                      DOS_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_BINARY | DOS_DENY_ALL,
                      DOS_PERM_READ | DOS_PERM_WRITE);
    if (fd < 0) con_glyph_printf(prog, "Could NOT Create %s!", c.user_file);
    if (fd < 0 || dos_write(fd, &prog.store.record_buffer, RECORD_SIZE) != RECORD_SIZE) {
        if (fd >= 0) dos_close(fd);
        fatal_exit(prog, EXIT_WRITE_RECORD);
    }
    if (dos_close(fd) != 0) fatal_exit(prog, EXIT_WRITE_RECORD);
    set_field_text(c.user_path, sizeof c.user_path, current_folder_field());
}

// Finds the database by the fallbacks behind the first candidate; ends the run when it is
// nowhere and may not be created. index_found is updated by the second search.
static void find_database_elsewhere(Program &prog, std::string &index_found) {
    ConfigRecord &c = prog.config;
    read_prm(prog);
    std::string user_path(field_text(c.user_path, sizeof c.user_path));
    std::string user_file(field_text(c.user_file, sizeof c.user_file));
    if (index_found.empty()) {
        std::string path =
            user_path + std::string(field_text(c.index_program, sizeof c.index_program));
        if (dos_exists(path)) {
            index_found = path;
        } else {
            con_printf(prog, "Still ");
            con_glyph_printf(prog, "Could NOT Locate %s\n", c.index_program);
            note_unmapped_lines(prog, {path});
            pause_ms(prog, 1000);
        }
    }
    release_time_slice(prog, 0);
    if (dos_exists(user_path + user_file)) return;
    std::string program_dir(field_text(prog.frame.program_dir, sizeof prog.frame.program_dir));
    if (dos_exists(program_dir + user_file)) {
        set_field_text(c.user_path, sizeof c.user_path, program_dir);
        return;
    }
    note_unmapped_lines(prog, {user_path + user_file, program_dir + user_file});
    if (batch_mode(prog.frame)) fatal_exit(prog, EXIT_DB_NOT_FOUND);
    create_database(prog);
}

void locate_database(Program &prog) {
    ConfigRecord &c = prog.config;
    bool given = (prog.frame.run_flags & RUN_USER_FILE_GIVEN) != 0;
    std::string user_file(field_text(c.user_file, sizeof c.user_file));
    std::string first =
        given ? std::string(field_text(c.user_path, sizeof c.user_path)) + user_file : user_file;
    std::string index_found = find_index_program(prog);
    if (index_found.empty()) {
        con_glyph_printf(prog, "Could NOT Locate %s\n", c.index_program);
        note_unmapped_lines(prog, index_program_candidates(prog));
        pause_ms(prog, 1000);
    }
    release_time_slice(prog, 0);
    if (dos_exists(first)) {
        if (!given) set_field_text(c.user_path, sizeof c.user_path, current_folder_field());
    } else {
        find_database_elsewhere(prog, index_found);
    }
    if (!index_found.empty()) {
        // A program found by its bare name lies in the current folder.
        std::string folder = folder_of(index_found);
        if (folder.empty()) folder = current_folder_field();
        if (!folder.empty() && folder.size() < sizeof c.index_path)
            set_field_text(c.index_path, sizeof c.index_path, folder);
    }
    std::string path(field_text(c.user_path, sizeof c.user_path));
    if (path.empty()) path = dos_current_dir();
    path += field_text(c.user_file, sizeof c.user_file);
    std::string board(
        field_text(prog.frame.prm_user_file_path, sizeof prog.frame.prm_user_file_path));
    prog.frame.live_database = !board.empty() && dos_same_file(path, board);
    std::string open_path(field_text(c.user_path, sizeof c.user_path));
    open_path += field_text(c.user_file, sizeof c.user_file);
    open_with_retry(prog, open_path.c_str(), DOS_READ_WRITE | DOS_BINARY | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 3, 5, true);
}
