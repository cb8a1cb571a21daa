#pragma once
// The program's settings: items A to Q of the installation dialog and the values saved with them,
// and the header of the settings file as last read or written (userdb/settings_file.h).

#include "userdb/user_record.h" // the fixed-field text helpers

#include <cstdint>

// Bits of option_flags.
constexpr uint16_t OPT_VIDEO_FORCED = 0x0001;
constexpr uint16_t OPT_VIDEO_COLOR = 0x0002;
constexpr uint16_t OPT_VIDEO_MONO = 0x0004;
constexpr uint16_t OPT_VIDEO_BIOS = 0x0008;
constexpr uint16_t OPT_VIDEO_DOS = 0x0010;
constexpr uint16_t OPT_VIDEO_DOS_VARIANT = 0x0020;
// The video method bits, which a /V option and item K of the installation replace together.
constexpr uint16_t OPT_VIDEO_BITS = OPT_VIDEO_FORCED | OPT_VIDEO_COLOR | OPT_VIDEO_MONO |
                                    OPT_VIDEO_BIOS | OPT_VIDEO_DOS | OPT_VIDEO_DOS_VARIANT;
constexpr uint16_t OPT_CONVERT_GRAPHICS = 0x0040;
constexpr uint16_t OPT_AUTO_SAVE = 0x0100;
constexpr uint16_t OPT_ENCRYPTED_PASSWORDS = 0x0400;
constexpr uint16_t OPT_ALIAS_MODE = 0x0800;
constexpr uint16_t OPT_CONFIRM_EXIT = 0x2000;

struct ConfigRecord {
    char opus_path[60] = {};            // A: the board's folder, ending in a separator
    char prm_file[13] = {};             // B: the board's parameter file
    char user_file[13] = {};            // C: user database file name
    char save_file[13] = {};            // D: save file of removed records
    char index_program[13] = {};        // E: the board's index program
    char user_path[60] = {};            // F: folder of the user database
    char status_path[60] = {};          // G: the board's status folder
    char index_path[60] = {};           // H: folder of the index program
    char time_zone[9] = {};             // I: TZ text, at most 8 characters
    uint16_t inactivity_seconds = 0;    // J: idle time before the program ends; 0 = off
    uint16_t option_flags = 0;          // K, L, M, N and the parameter-file bits (OPT_*)
    uint8_t hide_password_priv = 0x30;  // O: passwords of this privilege and above are hidden
    uint8_t sort_zap_method = 0;        // P: 1 Fast, 2 Safe
    uint16_t timeslice_frequency = 0;   // Q: every Nth release gives up a slice
    uint16_t indexed_record_count = 0;  // record count at the last index run
    uint16_t reserved_word = 0;         // saved as loaded
    uint8_t password_hide_level = 0x30; // working copy of hide_password_priv, never saved
    uint8_t header_image[120] = {};     // the settings file's header, last read or filled
};
