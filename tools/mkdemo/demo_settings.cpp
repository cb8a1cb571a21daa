// The demo board's settings: the board's parameter file OPUS.PRM, its empty status folder, a
// stand-in index program and the editor's DARO.INI. Paths inside use the DOS drive C:, which
// the demo maps to the demo folder (DARO_DRIVE_C=<folder>, OPUS=C:\OPUS.PRM; see
// scripts/run-demo).
#include "demo_board.h"

#include "program.h"
#include "userdb/settings_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Parameter file, version 18 (little-endian): fixed part of 796 bytes, then a heap of
// NUL-terminated texts named by their offset from the heap's start. The demo fills:
//
// Offset  Size  Field
// 0       1     version, 18
// 145     1     bit 0x04: passwords encrypted (clear)
// 451     1     bit 0x04: alias mode (clear)
// 455     1     privilege of expired users (Disgrace)
// 462     2     default day count of the expiration reset
// 546     2     heap offset: folder of the special files
// 548     2     heap offset: folder of the index program
// 560     2     heap offset: the board's user database
// 566     2     heap offset: folder of the special announcement files
// 644     2     heap offset: status folder
// 796     ...   heap; the reader leaves the file's last two bytes unread, so two pad bytes end it

// Stores a little-endian 16-bit value at byte at.
static void put16(std::string &bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Appends text to the heap and points the offset word at of the fixed part at it.
static void add_heap_text(std::string &fixed, std::string &heap, size_t at, const char *text) {
    put16(fixed, at, static_cast<uint16_t>(heap.size()));
    heap += text;
    heap += '\0';
}

// The bytes of the demo's OPUS.PRM.
static std::string demo_prm() {
    std::string fixed(796, '\0');
    fixed[0] = 18;
    fixed[455] = 0x30;
    put16(fixed, 462, 90);
    std::string heap(1, '\0');
    add_heap_text(fixed, heap, 560, "C:\\USER.DAT");
    add_heap_text(fixed, heap, 644, "C:\\STATUS\\");
    add_heap_text(fixed, heap, 548, "C:\\");
    add_heap_text(fixed, heap, 546, "C:\\");
    add_heap_text(fixed, heap, 566, "C:\\");
    return fixed + heap + std::string(2, '\0');
}

// Writes bytes to path; false with error set when that fails.
static bool write_bytes(const std::string &path, const std::string &bytes, std::string &error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The settings of the demo's DARO.INI.
static void demo_config(Program &prog, const std::string &folder) {
    ConfigRecord &c = prog.config;
    set_field_text(c.opus_path, sizeof c.opus_path, "C:\\");
    set_field_text(c.prm_file, sizeof c.prm_file, "OPUS.PRM");
    set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
    set_field_text(c.save_file, sizeof c.save_file, "USER.SAV");
    set_field_text(c.index_program, sizeof c.index_program, "USERNDX.EXE");
    set_field_text(c.user_path, sizeof c.user_path, "C:\\");
    set_field_text(c.status_path, sizeof c.status_path, "C:\\STATUS\\");
    set_field_text(c.index_path, sizeof c.index_path, "C:\\");
    set_field_text(c.time_zone, sizeof c.time_zone, "EST5EDT");
    c.option_flags = OPT_AUTO_SAVE;
    c.hide_password_priv = 0xA0; // Clerk and above
    c.sort_zap_method = 1;
    c.timeslice_frequency = 15;
    // The users are written first: their count is the index's, so no index run is asked for.
    std::error_code ec;
    auto size = std::filesystem::file_size(folder + "USER.DAT", ec);
    c.indexed_record_count = ec ? 0 : static_cast<uint16_t>(size / 1024);
}

// A stand-in for the board's index program, which the demo does not have: it leaves an empty
// index file named after the database it is given ("USER.DAT" gives "USER.NDX").
static const char demo_index_program[] = "#!/bin/sh\n"
                                         "# Stand-in for the board's index program in the demo.\n"
                                         ": > \"${1%.*}.NDX\"\n";

bool write_demo_settings(const std::string &folder, std::string &error) {
    if (!write_bytes(folder + "OPUS.PRM", demo_prm(), error)) return false;
    std::string index = folder + "USERNDX.EXE";
    if (!write_bytes(index, demo_index_program, error)) return false;
    std::error_code ec;
    std::filesystem::permissions(index,
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ec);
    if (ec) {
        error = "cannot make " + index + " executable: " + ec.message();
        return false;
    }
    std::filesystem::create_directories(folder + "STATUS", ec);
    if (ec) {
        error = "cannot create " + folder + "STATUS: " + ec.message();
        return false;
    }
    auto prog = std::make_unique<Program>();
    if (folder.size() >= sizeof prog->frame.program_dir) {
        error = "demo folder path too long for the settings (at most 59 characters): " + folder;
        return false;
    }
    set_field_text(prog->frame.program_dir, sizeof prog->frame.program_dir, folder);
    set_field_text(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
    demo_config(*prog, folder);
    // A save rewrites an existing file only: create it empty first.
    std::string ini = config_file_path(*prog);
    if (!write_bytes(ini, "", error)) return false;
    if (save_config(*prog, false) != 0) {
        error = "cannot write " + ini;
        return false;
    }
    return true;
}
