#pragma once
// Test fixtures for the program frame: the board's parameter file, configuration files of
// both versions, and a program object set up as start-up leaves it.

#include "frame/run_end.h"
#include "support/test_program.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Little-endian 16-bit value at byte at of bytes.
uint16_t get_le16(const std::string &bytes, size_t at);
// Stores a little-endian 16-bit value at byte at of bytes.
void put_le16(std::string &bytes, size_t at, uint16_t value);

// The fields of a parameter file that the program reads.
struct PrmFields {
    int version = 18;
    bool encrypted_passwords = false; // byte 145 bit 0x04
    bool alias_mode = false;          // byte 451 bit 0x04
    uint8_t expired_privilege = 0x30; // byte 455
    int16_t expire_days = 60;         // word 462
    std::string user_file_path;       // heap text of word 560
    std::string status_path;          // word 644
    std::string index_path;           // word 548
    std::string oec_path;             // word 546
    std::string spann_path;           // word 566
};

// A parameter file: the 796-byte fixed part, then the heap (offset 0 holds an empty text,
// each text stored once), then two bytes that the reader leaves unread.
std::string make_prm(const PrmFields &fields);

// The settings a configuration file holds, in file terms.
struct ConfigFields {
    uint16_t option_flags = 0x0100;
    uint16_t reserved_word = 0;
    uint16_t indexed_record_count = 0;
    uint16_t inactivity_seconds = 0;
    uint8_t sort_zap_method = 1;
    uint8_t hide_password_priv = 0x40;
    uint16_t timeslice_frequency = 15;
    std::string prm_file, user_file, save_file, index_program, time_zone;
    std::string opus_path, user_path, status_path, index_path;
};

// Header offsets of the string slots of a version-2 file.
constexpr int INI_PRM_FILE = 80, INI_USER_FILE = 82, INI_SAVE_FILE = 84, INI_INDEX_PROGRAM = 88,
              INI_TIME_ZONE = 90, INI_OPUS_PATH = 92, INI_USER_PATH = 94, INI_STATUS_PATH = 96,
              INI_INDEX_PATH = 98;

// A version-2 file written independently of the program: each non-empty string stored once,
// unshared, in slot order; the area is not padded.
std::string make_config_v2(const ConfigFields &fields);

// A version-1 file of 278 bytes (magic "DARO", version 1).
std::string make_config_v1(const ConfigFields &fields);

// The text at offset of a version-2 file's string area (the area starts at byte 120).
std::string config_area_text(const std::string &file, uint16_t offset);

// A program as start-up leaves it before the configuration: program_dir is the folder,
// program_name "DARO".
std::unique_ptr<Program> make_frame_program(const TempDir &dir);

// Makes folder the current folder for the life of the object, then goes back.
struct ScopedCwd {
    explicit ScopedCwd(const std::string &folder);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::string old_;
};

// argv for parse_command_line from a list of arguments ("DARO" is argument 0).
struct ArgList {
    explicit ArgList(const std::vector<std::string> &args);
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;
    int argc() const { return static_cast<int>(ptrs.size()) - 1; }
    char **argv() { return ptrs.data(); }
    std::vector<std::string> text;
    std::vector<char *> ptrs;
};

// Runs fn with standard output captured and returns what it printed. A ProgramExit that fn
// throws is stored in *exit when exit is given, and passed on otherwise.
std::string run_captured(const std::function<void()> &fn,
                         std::optional<ProgramExit> *exit = nullptr);

// As run_captured, and an end that fn raises runs its end-of-run steps inside the capture, as
// the frame runs them; *exit holds the end that follows them.
std::string run_ending(Program &prog, const std::function<void()> &fn,
                       std::optional<ProgramExit> *exit);
