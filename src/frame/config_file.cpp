#include "frame/config_file.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "frame/install_dialog.h"
#include "frame/prm_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/le_bytes.h"
#include "platform/text_case.h"
#include "program.h"
#include "userdb/record_store.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

// Configuration file, version 2 (little-endian). The header is followed directly by the string
// area; string offsets count from the area's first byte, which is always 0 (offset 0 = empty).
//
// Offset  Size  Field
// 0       4     magic "DARO"
// 4       2     version, 2
// 6       2     option_flags
// 8       2     reserved word
// 10      6     zero
// 16      2     indexed_record_count
// 18      2     inactivity_seconds
// 20      1     sort_zap_method
// 21      1     hide_password_priv
// 22      2     zero
// 24      2     timeslice_frequency
// 26      54    zero
// 80      2     offset of prm_file
// 82      2     offset of user_file
// 84      2     offset of save_file
// 86      2     always 0 (a slot never filled)
// 88      2     offset of index_program
// 90      2     offset of time_zone
// 92      2     offset of opus_path
// 94      2     offset of user_path
// 96      2     offset of status_path
// 98      2     offset of index_path
// 100     20    zero
// 120     ...   string area, at most 2048 bytes written, padded to an even length
//
// Version 1 (read only, 278 bytes; other bytes ignored):
//
// Offset  Size  Field                  Offset  Size  Field
// 4       2     version, 1             63      22    time_zone
// 8       2     option_flags           85      13    prm_file
// 10      2     reserved word          98      60    opus_path
// 14      2     indexed_record_count   158     60    user_path
// 16      2     inactivity_seconds     218     60    index_path
// 24      13    user_file
// 37      13    save_file
// 50      13    index_program

namespace {

// One string field of the configuration and its offset slot in the version-2 header.
struct StringSlot {
    size_t field;  // offsetof in ConfigRecord
    size_t size;   // field size with its NUL
    int header_at; // offset of its slot in the header
};

// In the order the save packs them.
const StringSlot pack_order[] = {
    {offsetof(ConfigRecord, prm_file), sizeof ConfigRecord::prm_file, 80},
    {offsetof(ConfigRecord, user_file), sizeof ConfigRecord::user_file, 82},
    {offsetof(ConfigRecord, save_file), sizeof ConfigRecord::save_file, 84},
    {offsetof(ConfigRecord, index_program), sizeof ConfigRecord::index_program, 88},
    {offsetof(ConfigRecord, time_zone), sizeof ConfigRecord::time_zone, 90},
    {offsetof(ConfigRecord, opus_path), sizeof ConfigRecord::opus_path, 92},
    {offsetof(ConfigRecord, status_path), sizeof ConfigRecord::status_path, 96},
    {offsetof(ConfigRecord, user_path), sizeof ConfigRecord::user_path, 94},
    {offsetof(ConfigRecord, index_path), sizeof ConfigRecord::index_path, 98},
};

// Every field fits the area at once, so the area limit cannot be passed by a save.
static_assert(4 * 60 + 4 * 13 + 9 + 1 <= CONFIG_AREA_LIMIT);

// A version-1 string field and where it goes.
struct V1Slot {
    int at;
    int size;
    size_t field;
    size_t field_size;
};

const V1Slot v1_strings[] = {
    {24, 13, offsetof(ConfigRecord, user_file), sizeof ConfigRecord::user_file},
    {37, 13, offsetof(ConfigRecord, save_file), sizeof ConfigRecord::save_file},
    {50, 13, offsetof(ConfigRecord, index_program), sizeof ConfigRecord::index_program},
    {63, 22, offsetof(ConfigRecord, time_zone), sizeof ConfigRecord::time_zone},
    {85, 13, offsetof(ConfigRecord, prm_file), sizeof ConfigRecord::prm_file},
    {98, 60, offsetof(ConfigRecord, opus_path), sizeof ConfigRecord::opus_path},
    {158, 60, offsetof(ConfigRecord, user_path), sizeof ConfigRecord::user_path},
    {218, 60, offsetof(ConfigRecord, index_path), sizeof ConfigRecord::index_path},
};

// String offsets are 16-bit, so no text starts past this many bytes of the area.
constexpr int64_t AREA_READ_LIMIT = 0x10000 + 64;

} // namespace

// The field of a slot inside the record.
static char *field_at(ConfigRecord &c, size_t offset) {
    return reinterpret_cast<char *>(&c) + offset;
}

std::string config_file_path(const Program &prog) {
    std::string path(field_text(prog.frame.program_dir, sizeof prog.frame.program_dir));
    path += field_text(prog.frame.program_name, sizeof prog.frame.program_name);
    return path + ".INI";
}

// The text at offset in a string area of length bytes; empty when the offset lies outside it.
static std::string_view area_text(const uint8_t *area, int64_t length, unsigned offset) {
    if (offset >= length) return {};
    const char *p = reinterpret_cast<const char *>(area) + offset;
    return std::string_view(p, strnlen(p, length - offset));
}

// Ends the run when the header image is not a version-2 header; fd (when open) is closed first.
static void check_config_header(Program &prog, const std::string &path, int fd) {
    const uint8_t *h = prog.frame.config_header;
    int version = get16(h + 4);
    if (std::memcmp(h, "DARO", 4) == 0 && version == 2) return;
    if (fd >= 0) dos_close(fd);
    if (std::memcmp(h, "DARO", 4) != 0) {
        con_printf(prog, "Invalid INI File!\n");
    } else {
        con_glyph_printf(
            prog,
            "\n%s needs a v%u INI file but found a v%u.\n  Please delete %s and start over.\n",
            prog.frame.program_name, 2u, static_cast<unsigned>(version), path.c_str());
    }
    pause_ms(prog, 1000);
    fatal_exit(prog, EXIT_ABNORMAL);
}

// Copies the header values into the record and mends values a file may hold but must not.
static void apply_config_header(Program &prog) {
    const uint8_t *h = prog.frame.config_header;
    ConfigRecord &c = prog.config;
    c.option_flags = get16(h + 6);
    c.reserved_word = get16(h + 8);
    c.inactivity_seconds = get16(h + 18);
    c.hide_password_priv = h[21];
    c.sort_zap_method = h[20];
    c.timeslice_frequency = get16(h + 24);
    c.indexed_record_count = get16(h + 16);
    if (c.hide_password_priv == 0) c.hide_password_priv = 0x40;
    c.password_hide_level = c.hide_password_priv;
    if (c.sort_zap_method == 0) c.sort_zap_method = 1;
    if (c.timeslice_frequency < 1 || c.timeslice_frequency > 1000) c.timeslice_frequency = 10;
}

// Takes the strings of a loaded area: every non-empty one replaces its field, cut to size.
static void apply_config_strings(Program &prog, const uint8_t *area, int64_t length) {
    ConfigRecord &c = prog.config;
    const uint8_t *h = prog.frame.config_header;
    for (const StringSlot &s : pack_order) {
        if (s.header_at == 90) continue; // the time zone follows its own rule
        std::string_view text = area_text(area, length, get16(h + s.header_at));
        if (!text.empty()) set_field_text(field_at(c, s.field), s.size, text);
    }
    const char *tz = std::getenv("TZ");
    unsigned tz_offset = get16(h + 90);
    std::string_view zone = tz               ? std::string_view(tz)
                            : tz_offset != 0 ? area_text(area, length, tz_offset)
                                             : std::string_view("PST08");
    set_field_text(c.time_zone, sizeof c.time_zone, zone.substr(0, 8));
    upper_field(c.time_zone, sizeof c.time_zone);
}

// Gives the three file names their defaults when they are unset.
static void default_config_names(ConfigRecord &c) {
    if (field_unset(c.index_program))
        set_field_text(c.index_program, sizeof c.index_program, "USERNDX.EXE");
    if (field_unset(c.user_file)) set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
    if (field_unset(c.save_file)) set_field_text(c.save_file, sizeof c.save_file, "USER.SAV");
}

// Reads the string area behind the header into area; false (after the warning) when that failed.
static bool read_config_area(Program &prog, int fd, std::vector<uint8_t> &area, int64_t &length) {
    length = dos_file_length(fd) - CONFIG_HEADER_SIZE;
    if (length < 0) length = 0;
    if (length > AREA_READ_LIMIT) length = AREA_READ_LIMIT;
    try {
        area.assign(static_cast<size_t>(length) + 2, 0);
    } catch (const std::bad_alloc &) {
        fatal_exit(prog, WARN_MEMORY);
        return false;
    }
    if (dos_seek(fd, CONFIG_HEADER_SIZE, SEEK_SET) < 0 ||
        dos_read(fd, area.data(), length) != length) {
        fatal_exit(prog, WARN_SEEK);
        return false;
    }
    return true;
}

int load_config(Program &prog) {
    bool converted = false;
    for (;;) {
        std::string path = config_file_path(prog);
        if (!dos_exists(path)) return -1;
        int fd = open_with_retry(prog, path.c_str(), DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0, 2, 0,
                                 false);
        if (fd < 0) return -1;
        if (dos_read(fd, prog.frame.config_header, CONFIG_HEADER_SIZE) != CONFIG_HEADER_SIZE) {
            dos_close(fd);
            fatal_exit(prog, WARN_SEEK);
            return -1;
        }
        if (get16(prog.frame.config_header + 4) == 1 && !converted) {
            // The conversion's dialog leaves a version-2 header image when it wrote the new file.
            dos_close(fd);
            convert_config_v1(prog, path);
            converted = true;
            check_config_header(prog, path, -1);
            continue;
        }
        check_config_header(prog, path, fd);
        release_time_slice(prog, 0);
        std::vector<uint8_t> area;
        int64_t length = 0;
        bool loaded = read_config_area(prog, fd, area, length);
        apply_config_header(prog);
        if (loaded) apply_config_strings(prog, area.data(), length);
        default_config_names(prog.config);
        dos_close(fd);
        return loaded ? 0 : -1;
    }
}

int find_in_string_area(const uint8_t *area, int fill, const char *text) {
    int length = static_cast<int>(std::strlen(text));
    if (length > fill) return -1;
    int last = length == fill ? fill : fill - length;
    for (int i = 0; i < last; ++i) {
        if (area[i] == 0) continue;
        int j = 0;
        while (i + j < fill && area[i + j] != 0 && j < length) {
            int a = area[i + j], b = static_cast<unsigned char>(text[j]);
            if (a >= 'a' && a <= 'z') a -= 32;
            if (b >= 'a' && b <= 'z') b -= 32;
            if (a != b) break;
            ++j;
        }
        if (j == length && i + j < fill && area[i + j] == 0) return i;
    }
    return -1;
}

// Fills the header image from the record.
static void fill_config_header(Program &prog) {
    uint8_t *h = prog.frame.config_header;
    const ConfigRecord &c = prog.config;
    std::memset(h, 0, CONFIG_HEADER_SIZE);
    std::memcpy(h, "DARO", 4);
    put16(h + 4, 2);
    put16(h + 6, c.option_flags);
    put16(h + 8, c.reserved_word);
    put16(h + 18, c.inactivity_seconds);
    put16(h + 16, c.indexed_record_count);
    h[21] = c.hide_password_priv;
    h[20] = c.sort_zap_method;
    put16(h + 24, c.timeslice_frequency);
}

// Packs the strings into the area, sharing stored tails; returns the fill position and adds
// the bytes saved by sharing to saved.
static int pack_config_strings(Program &prog, uint8_t *area, unsigned &saved) {
    int fill = 1;
    area[0] = 0;
    for (const StringSlot &s : pack_order) {
        std::string text(field_text(field_at(prog.config, s.field), s.size));
        int offset = 0;
        if (!text.empty()) {
            offset = find_in_string_area(area, fill, text.c_str());
            if (offset >= 0) {
                saved += static_cast<unsigned>(text.size());
            } else {
                offset = fill;
                std::memcpy(area + fill, text.c_str(), text.size() + 1);
                fill += static_cast<int>(text.size()) + 1;
            }
        }
        put16(prog.frame.config_header + s.header_at, static_cast<unsigned>(offset));
    }
    return fill;
}

int save_config(Program &prog, bool show) {
    if (prog.frame.run_flags & RUN_NO_AUTOSAVE) return -1;
    if (show) con_printf(prog, "Saving Options... ");
    std::string path = config_file_path(prog);
    if (!dos_exists(path)) return -1;
    int fd = open_with_retry(prog, path.c_str(),
                             DOS_WRITE | DOS_TRUNCATE | DOS_BINARY | DOS_DENY_ALL, 0, 2, 0, false);
    if (fd < 0) return -1;
    fill_config_header(prog);
    release_time_slice(prog, 0);
    uint8_t area[CONFIG_AREA_LIMIT + 2] = {};
    unsigned saved = 0;
    int fill = pack_config_strings(prog, area, saved);
    if (fill > CONFIG_AREA_LIMIT) {
        con_printf(prog, "INI Buffer Only %d Bytes!  Possible Memory Corruption!\n",
                   CONFIG_AREA_LIMIT);
        pause_ms(prog, 2000);
    }
    if (dos_write(fd, prog.frame.config_header, CONFIG_HEADER_SIZE) != CONFIG_HEADER_SIZE) {
        dos_close(fd);
        fatal_exit(prog, WARN_INI_WRITE);
        return -1;
    }
    if (fill % 2 != 0) area[fill++] = 0;
    if (dos_write(fd, area, fill) != fill) {
        dos_close(fd);
        fatal_exit(prog, WARN_INI_WRITE);
        return -1;
    }
    if (dos_close(fd) != 0) {
        fatal_exit(prog, WARN_INI_WRITE);
        return -1;
    }
    if (saved > 0 && show) {
        con_printf(prog, "Optimization Saved %u Bytes. ", saved);
        pause_ms(prog, 1000);
    }
    return 0;
}

// Makes folder (ending in a separator) program_dir when it fits; false otherwise.
static bool set_program_dir(Program &prog, const std::string &folder) {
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
            if (colon != 0 && !rest.empty()) folders.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (std::string folder : folders) {
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        if (dos_exists(folder + name) && set_program_dir(prog, folder)) return true;
    }
    return false;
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
    uint8_t v1[CONFIG_V1_SIZE] = {};
    if (dos_exists(path)) {
        int fd = open_with_retry(prog, path.c_str(), DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0, 2, 0,
                                 false);
        if (fd >= 0) {
            if (dos_read(fd, v1, CONFIG_V1_SIZE) != CONFIG_V1_SIZE) {
                con_glyph_printf(prog, "Error Reading %s!\n", path.c_str());
                pause_ms(prog, 2000);
            }
            dos_close(fd);
        }
    }
    ConfigRecord &c = prog.config;
    c.option_flags = get16(v1 + 8);
    c.reserved_word = get16(v1 + 10);
    c.indexed_record_count = get16(v1 + 14);
    c.inactivity_seconds = get16(v1 + 16);
    for (const V1Slot &s : v1_strings) {
        const char *text = reinterpret_cast<const char *>(v1 + s.at);
        if (static_cast<unsigned char>(text[0]) > ' ')
            set_field_text(field_at(c, s.field), s.field_size,
                           std::string_view(text, strnlen(text, s.size)));
    }
    if (dos_delete(path) != 0) { // the save below then writes over the old file
        con_glyph_printf(prog, "Could NOT Delete %s!\n", path.c_str());
        pause_ms(prog, 2000);
    }
    read_prm(prog);
    save_config(prog, true);
    return install_dialog(prog);
}
