#include "userdb/settings_file.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/text_case.h"
#include "program.h"
#include "userdb/record_store.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

// Settings file, version 2 (little-endian). The header is followed directly by the string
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
struct ConfigHeader {
    char magic[4];
    uint16_t version;
    uint16_t option_flags;
    uint16_t reserved_word;
    uint8_t zero_10[6];
    uint16_t indexed_record_count;
    uint16_t inactivity_seconds;
    uint8_t sort_zap_method;
    uint8_t hide_password_priv;
    uint8_t zero_22[2];
    uint16_t timeslice_frequency;
    uint8_t zero_26[54];
    uint16_t prm_file;
    uint16_t user_file;
    uint16_t save_file;
    uint16_t unused_slot;
    uint16_t index_program;
    uint16_t time_zone;
    uint16_t opus_path;
    uint16_t user_path;
    uint16_t status_path;
    uint16_t index_path;
    uint8_t zero_100[20];
};

static_assert(std::endian::native == std::endian::little, "the file is stored little-endian");
static_assert(sizeof(ConfigHeader) == CONFIG_HEADER_SIZE);
static_assert(sizeof ConfigRecord::header_image == CONFIG_HEADER_SIZE);
static_assert(offsetof(ConfigHeader, magic) == 0);
static_assert(offsetof(ConfigHeader, version) == 4);
static_assert(offsetof(ConfigHeader, option_flags) == 6);
static_assert(offsetof(ConfigHeader, reserved_word) == 8);
static_assert(offsetof(ConfigHeader, zero_10) == 10);
static_assert(offsetof(ConfigHeader, indexed_record_count) == 16);
static_assert(offsetof(ConfigHeader, inactivity_seconds) == 18);
static_assert(offsetof(ConfigHeader, sort_zap_method) == 20);
static_assert(offsetof(ConfigHeader, hide_password_priv) == 21);
static_assert(offsetof(ConfigHeader, zero_22) == 22);
static_assert(offsetof(ConfigHeader, timeslice_frequency) == 24);
static_assert(offsetof(ConfigHeader, zero_26) == 26);
static_assert(offsetof(ConfigHeader, prm_file) == 80);
static_assert(offsetof(ConfigHeader, user_file) == 82);
static_assert(offsetof(ConfigHeader, save_file) == 84);
static_assert(offsetof(ConfigHeader, unused_slot) == 86);
static_assert(offsetof(ConfigHeader, index_program) == 88);
static_assert(offsetof(ConfigHeader, time_zone) == 90);
static_assert(offsetof(ConfigHeader, opus_path) == 92);
static_assert(offsetof(ConfigHeader, user_path) == 94);
static_assert(offsetof(ConfigHeader, status_path) == 96);
static_assert(offsetof(ConfigHeader, index_path) == 98);
static_assert(offsetof(ConfigHeader, zero_100) == 100);

// Settings file, version 1 (read only for its conversion; 278 bytes, little-endian, texts
// NUL-terminated inside their fields; the unused bytes are ignored).
//
// Offset  Size  Field                  Offset  Size  Field
// 0       4     magic "DARO"           24      13    user_file
// 4       2     version, 1             37      13    save_file
// 6       2     unused                 50      13    index_program
// 8       2     option_flags           63      22    time_zone
// 10      2     reserved word          85      13    prm_file
// 12      2     unused                 98      60    opus_path
// 14      2     indexed_record_count   158     60    user_path
// 16      2     inactivity_seconds     218     60    index_path
// 18      6     unused
struct ConfigFileV1 {
    char magic[4];
    uint16_t version;
    uint8_t unused_6[2];
    uint16_t option_flags;
    uint16_t reserved_word;
    uint8_t unused_12[2];
    uint16_t indexed_record_count;
    uint16_t inactivity_seconds;
    uint8_t unused_18[6];
    char user_file[13];
    char save_file[13];
    char index_program[13];
    char time_zone[22];
    char prm_file[13];
    char opus_path[60];
    char user_path[60];
    char index_path[60];
};

static_assert(sizeof(ConfigFileV1) == CONFIG_V1_SIZE);
static_assert(offsetof(ConfigFileV1, version) == 4);
static_assert(offsetof(ConfigFileV1, option_flags) == 8);
static_assert(offsetof(ConfigFileV1, reserved_word) == 10);
static_assert(offsetof(ConfigFileV1, indexed_record_count) == 14);
static_assert(offsetof(ConfigFileV1, inactivity_seconds) == 16);
static_assert(offsetof(ConfigFileV1, user_file) == 24);
static_assert(offsetof(ConfigFileV1, save_file) == 37);
static_assert(offsetof(ConfigFileV1, index_program) == 50);
static_assert(offsetof(ConfigFileV1, time_zone) == 63);
static_assert(offsetof(ConfigFileV1, prm_file) == 85);
static_assert(offsetof(ConfigFileV1, opus_path) == 98);
static_assert(offsetof(ConfigFileV1, user_path) == 158);
static_assert(offsetof(ConfigFileV1, index_path) == 218);

namespace {

// One string field of the settings and its offset slot in the version-2 header.
struct StringSlot {
    size_t field;                 // offsetof in ConfigRecord
    size_t size;                  // field size with its NUL
    uint16_t ConfigHeader::*slot; // its offset word in the header
};

// In the order the save packs them.
const StringSlot pack_order[] = {
    {offsetof(ConfigRecord, prm_file), sizeof ConfigRecord::prm_file, &ConfigHeader::prm_file},
    {offsetof(ConfigRecord, user_file), sizeof ConfigRecord::user_file, &ConfigHeader::user_file},
    {offsetof(ConfigRecord, save_file), sizeof ConfigRecord::save_file, &ConfigHeader::save_file},
    {offsetof(ConfigRecord, index_program), sizeof ConfigRecord::index_program,
     &ConfigHeader::index_program},
    {offsetof(ConfigRecord, time_zone), sizeof ConfigRecord::time_zone, &ConfigHeader::time_zone},
    {offsetof(ConfigRecord, opus_path), sizeof ConfigRecord::opus_path, &ConfigHeader::opus_path},
    {offsetof(ConfigRecord, status_path), sizeof ConfigRecord::status_path,
     &ConfigHeader::status_path},
    {offsetof(ConfigRecord, user_path), sizeof ConfigRecord::user_path, &ConfigHeader::user_path},
    {offsetof(ConfigRecord, index_path), sizeof ConfigRecord::index_path,
     &ConfigHeader::index_path},
};

// Every field fits the area at once, so the area limit cannot be passed by a save.
static_assert(4 * 60 + 4 * 13 + 9 + 1 <= CONFIG_AREA_LIMIT);

// A version-1 string field and where it goes.
struct V1Slot {
    size_t at;
    size_t size;
    size_t field;
    size_t field_size;
};

const V1Slot v1_strings[] = {
    {offsetof(ConfigFileV1, user_file), sizeof ConfigFileV1::user_file,
     offsetof(ConfigRecord, user_file), sizeof ConfigRecord::user_file},
    {offsetof(ConfigFileV1, save_file), sizeof ConfigFileV1::save_file,
     offsetof(ConfigRecord, save_file), sizeof ConfigRecord::save_file},
    {offsetof(ConfigFileV1, index_program), sizeof ConfigFileV1::index_program,
     offsetof(ConfigRecord, index_program), sizeof ConfigRecord::index_program},
    {offsetof(ConfigFileV1, time_zone), sizeof ConfigFileV1::time_zone,
     offsetof(ConfigRecord, time_zone), sizeof ConfigRecord::time_zone},
    {offsetof(ConfigFileV1, prm_file), sizeof ConfigFileV1::prm_file,
     offsetof(ConfigRecord, prm_file), sizeof ConfigRecord::prm_file},
    {offsetof(ConfigFileV1, opus_path), sizeof ConfigFileV1::opus_path,
     offsetof(ConfigRecord, opus_path), sizeof ConfigRecord::opus_path},
    {offsetof(ConfigFileV1, user_path), sizeof ConfigFileV1::user_path,
     offsetof(ConfigRecord, user_path), sizeof ConfigRecord::user_path},
    {offsetof(ConfigFileV1, index_path), sizeof ConfigFileV1::index_path,
     offsetof(ConfigRecord, index_path), sizeof ConfigRecord::index_path},
};

// String offsets are 16-bit, so no text starts past this many bytes of the area.
constexpr int64_t AREA_READ_LIMIT = 0x10000 + 64;

} // namespace

// The header image of the settings as a struct.
static ConfigHeader header_of(const ConfigRecord &c) {
    ConfigHeader h;
    std::memcpy(&h, c.header_image, sizeof h);
    return h;
}

// The field of a slot inside the record.
static char *field_at(ConfigRecord &c, size_t offset) {
    return reinterpret_cast<char *>(&c) + offset;
}

std::string config_file_path(const Program &prog) {
    std::string path(field_text(prog.frame.program_dir, sizeof prog.frame.program_dir));
    path += field_text(prog.frame.program_name, sizeof prog.frame.program_name);
    return path + ".INI";
}

unsigned config_header_version(const ConfigRecord &config) {
    return header_of(config).version;
}

// The text at offset in a string area of length bytes; empty when the offset lies outside it.
static std::string_view area_text(const uint8_t *area, int64_t length, unsigned offset) {
    if (offset >= length) return {};
    const char *p = reinterpret_cast<const char *>(area) + offset;
    return std::string_view(p, strnlen(p, length - offset));
}

// True when the header image is that of a version-2 file.
static bool header_is_version_2(const ConfigRecord &c) {
    ConfigHeader h = header_of(c);
    return std::memcmp(h.magic, "DARO", 4) == 0 && h.version == 2;
}

void check_config_header(Program &prog, const std::string &path) {
    if (header_is_version_2(prog.config)) return;
    ConfigHeader h = header_of(prog.config);
    if (std::memcmp(h.magic, "DARO", 4) != 0) {
        con_printf(prog, "Invalid INI File!\n");
    } else {
        con_glyph_printf(
            prog,
            "\n%s needs a v%u INI file but found a v%u.\n  Please delete %s and start over.\n",
            prog.frame.program_name, 2u, static_cast<unsigned>(h.version), path.c_str());
    }
    pause_ms(prog, 1000);
    fatal_exit(prog, EXIT_ABNORMAL);
}

// Copies the header values into the record and mends values a file may hold but must not.
static void apply_config_header(ConfigRecord &c) {
    ConfigHeader h = header_of(c);
    c.option_flags = h.option_flags;
    c.reserved_word = h.reserved_word;
    c.inactivity_seconds = h.inactivity_seconds;
    c.hide_password_priv = h.hide_password_priv;
    c.sort_zap_method = h.sort_zap_method;
    c.timeslice_frequency = h.timeslice_frequency;
    c.indexed_record_count = h.indexed_record_count;
    if (c.hide_password_priv == 0) c.hide_password_priv = 0x40;
    c.password_hide_level = c.hide_password_priv;
    if (c.sort_zap_method == 0) c.sort_zap_method = 1;
    if (c.timeslice_frequency < 1 || c.timeslice_frequency > 1000) c.timeslice_frequency = 10;
}

// Takes the strings of a loaded area: every non-empty one replaces its field, cut to size.
static void apply_config_strings(ConfigRecord &c, const uint8_t *area, int64_t length) {
    ConfigHeader h = header_of(c);
    for (const StringSlot &s : pack_order) {
        if (s.slot == &ConfigHeader::time_zone) continue; // the time zone follows its own rule
        std::string_view text = area_text(area, length, h.*s.slot);
        if (!text.empty()) set_field_text(field_at(c, s.field), s.size, text);
    }
    const char *tz = std::getenv("TZ");
    std::string_view zone = tz                 ? std::string_view(tz)
                            : h.time_zone != 0 ? area_text(area, length, h.time_zone)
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

int read_config_file(Program &prog, const std::string &path, bool convertible) {
    if (!dos_exists(path)) return -1;
    int fd =
        open_with_retry(prog, path.c_str(), DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0, 2, 0, false);
    if (fd < 0) return -1;
    ConfigRecord &c = prog.config;
    if (dos_read(fd, c.header_image, CONFIG_HEADER_SIZE) != CONFIG_HEADER_SIZE) {
        dos_close(fd);
        fatal_exit(prog, WARN_SEEK);
        return -1;
    }
    if (config_header_version(c) == 1 && convertible) {
        dos_close(fd);
        return CONFIG_VERSION_1;
    }
    if (!header_is_version_2(c)) {
        dos_close(fd);
        check_config_header(prog, path);
    }
    release_time_slice(prog, 0);
    std::vector<uint8_t> area;
    int64_t length = 0;
    bool loaded = read_config_area(prog, fd, area, length);
    apply_config_header(c);
    if (loaded) apply_config_strings(c, area.data(), length);
    default_config_names(c);
    dos_close(fd);
    return loaded ? 0 : -1;
}

void read_config_v1(Program &prog, const std::string &path) {
    uint8_t bytes[CONFIG_V1_SIZE] = {};
    if (dos_exists(path)) {
        int fd = open_with_retry(prog, path.c_str(), DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0, 2, 0,
                                 false);
        if (fd >= 0) {
            if (dos_read(fd, bytes, CONFIG_V1_SIZE) != CONFIG_V1_SIZE) {
                con_glyph_printf(prog, "Error Reading %s!\n", path.c_str());
                pause_ms(prog, 2000);
            }
            dos_close(fd);
        }
    }
    ConfigFileV1 v1;
    std::memcpy(&v1, bytes, sizeof v1);
    ConfigRecord &c = prog.config;
    c.option_flags = v1.option_flags;
    c.reserved_word = v1.reserved_word;
    c.indexed_record_count = v1.indexed_record_count;
    c.inactivity_seconds = v1.inactivity_seconds;
    for (const V1Slot &s : v1_strings) {
        const char *text = reinterpret_cast<const char *>(bytes + s.at);
        if (static_cast<unsigned char>(text[0]) > ' ')
            set_field_text(field_at(c, s.field), s.field_size,
                           std::string_view(text, strnlen(text, s.size)));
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

// The header of the settings, its string offsets still 0.
static ConfigHeader fill_config_header(const ConfigRecord &c) {
    ConfigHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "DARO", 4);
    h.version = 2;
    h.option_flags = c.option_flags;
    h.reserved_word = c.reserved_word;
    h.inactivity_seconds = c.inactivity_seconds;
    h.indexed_record_count = c.indexed_record_count;
    h.hide_password_priv = c.hide_password_priv;
    h.sort_zap_method = c.sort_zap_method;
    h.timeslice_frequency = c.timeslice_frequency;
    return h;
}

// Packs the strings into the area, sharing stored tails, and sets their offsets in h; returns
// the fill position and adds the bytes saved by sharing to saved.
static int pack_config_strings(ConfigRecord &c, ConfigHeader &h, uint8_t *area, unsigned &saved) {
    int fill = 1;
    area[0] = 0;
    for (const StringSlot &s : pack_order) {
        std::string text(field_text(field_at(c, s.field), s.size));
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
        h.*s.slot = static_cast<uint16_t>(offset);
    }
    return fill;
}

// Writes the header image and the area to fd from its start; false unless all was written.
static bool write_config_bytes(const ConfigRecord &c, int fd, const uint8_t *area, int fill) {
    return dos_write(fd, c.header_image, CONFIG_HEADER_SIZE) == CONFIG_HEADER_SIZE &&
           dos_write(fd, area, fill) == fill;
}

// Rewrites the old file through its open descriptor, the way of a folder where no file can be
// made beside it; false unless all was written.
static bool write_config_in_place(const ConfigRecord &c, int fd, const uint8_t *area, int fill) {
    return dos_set_length(fd, 0) == 0 && dos_seek(fd, 0, SEEK_SET) == 0 &&
           write_config_bytes(c, fd, area, fill);
}

// Writes the file at path (old_fd holding it open and locked): into a new file beside it,
// flushed and renamed over the old one. False unless the whole new file took the old one's
// place; the old file is then as it was unless it had to be written in place.
static bool replace_config_file(const ConfigRecord &c, const std::string &path, int old_fd,
                                const uint8_t *area, int fill) {
    std::string aside = path;
    aside.back() = '$'; // DARO.IN$: never the name of a database's own replacement
    int fd = dos_open(aside, DOS_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_BINARY | DOS_DENY_ALL,
                      DOS_PERM_READ | DOS_PERM_WRITE);
    if (fd < 0) return write_config_in_place(c, old_fd, area, fill);
    bool written = write_config_bytes(c, fd, area, fill);
    if (dos_close(fd) != 0) written = false;
    if (written && dos_replace(aside, path) == 0) return true;
    bool other_filesystem = written && errno == EXDEV; // a link to a file elsewhere
    dos_delete(aside);
    return other_filesystem && write_config_in_place(c, old_fd, area, fill);
}

int save_config(Program &prog, bool show) {
    if (prog.frame.run_flags & RUN_NO_AUTOSAVE) return -1;
    if (show) con_printf(prog, "Saving Options... ");
    std::string path = config_file_path(prog);
    if (!dos_exists(path)) return -1;
    // Held open and locked while the new file is written, so the access and sharing the save
    // needs are those of a write in place.
    int fd =
        open_with_retry(prog, path.c_str(), DOS_WRITE | DOS_BINARY | DOS_DENY_ALL, 0, 2, 0, false);
    if (fd < 0) return -1;
    ConfigRecord &c = prog.config;
    ConfigHeader h = fill_config_header(c);
    release_time_slice(prog, 0);
    uint8_t area[CONFIG_AREA_LIMIT + 2] = {};
    unsigned saved = 0;
    int fill = pack_config_strings(c, h, area, saved);
    std::memcpy(c.header_image, &h, sizeof h);
    if (fill > CONFIG_AREA_LIMIT) {
        con_printf(prog, "INI Buffer Only %d Bytes!  Possible Memory Corruption!\n",
                   CONFIG_AREA_LIMIT);
        pause_ms(prog, 2000);
    }
    if (fill % 2 != 0) area[fill++] = 0;
    bool written = replace_config_file(c, path, fd, area, fill);
    dos_close(fd);
    if (!written) {
        fatal_exit(prog, WARN_INI_WRITE);
        return -1;
    }
    if (saved > 0 && show) {
        con_printf(prog, "Optimization Saved %u Bytes. ", saved);
        pause_ms(prog, 1000);
    }
    return 0;
}
