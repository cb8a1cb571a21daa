#pragma once
// State of the program frame: where the program lives, the per-run flags and the run values
// that the command line and the batch operations share.

#include <cstdint>

struct Program;

// Bits of run_flags; never saved.
constexpr uint16_t RUN_USER_FILE_GIVEN = 0x0002;
constexpr uint16_t RUN_ZAP_REQUESTED = 0x0004;
constexpr uint16_t RUN_SORT_REQUESTED = 0x0008;
constexpr uint16_t RUN_ANSI_PRESENT = 0x0010;
constexpr uint16_t RUN_TAGGED_ONLY = 0x0020;
constexpr uint16_t RUN_FIND_SCAN_ALL = 0x0040;
constexpr uint16_t RUN_FIND_EXACT = 0x0080;
constexpr uint16_t RUN_PRIV_ONLY = 0x0100;
constexpr uint16_t RUN_PRIV_AND_ABOVE = 0x0200;
constexpr uint16_t RUN_PRIV_AND_BELOW = 0x0400;
constexpr uint16_t RUN_ZAP_CHECK_EXPIRY = 0x0800;
constexpr uint16_t RUN_EXPIRE_REQUESTED = 0x1000;
constexpr uint16_t RUN_EXPIRE_PLUS = 0x2000;
constexpr uint16_t RUN_NO_AUTOSAVE = 0x4000;
constexpr uint16_t RUN_BATCH_MASK = 0x100C;

struct FrameState {
    char program_dir[60] = {};   // folder of the program file, upper case, ending in a separator
    char program_name[9] = {};   // base name of the program file, upper case
    uint16_t run_flags = 0;      // RUN_* bits of this run
    int64_t start_time = 0;      // read once the time zone is in force
    bool has_user_files = false; // a per-user file exists for the current record

    int16_t zap_days = 0;        // days of inactivity for the batch zap; 0 = ignore
    int16_t expire_days = 0;     // day count of the expiration reset
    uint8_t priv_filter = 0;     // privilege of /P; 0 = no filter
    uint16_t sort_primary = 0;   // sort key codes; bit 15 = descending
    uint16_t sort_secondary = 0; // 0 = none
    uint16_t sort_start = 0;     // record range of the batch sort
    uint16_t sort_end = 0;       // 0 = up to record_count

    bool prm_read = false;            // the fixed part of the parameter file was read at least once
    uint8_t prm_fixed[796] = {};      // that fixed part, kept also when its version was wrong
    uint16_t prm_option_bits = 0;     // OPT_ENCRYPTED_PASSWORDS / OPT_ALIAS_MODE as last read
    char prm_user_file_path[60] = {}; // the board's user database, upper case, kept whole
    char oec_path[60] = {};           // folder of the special files named in a record
    char spann_path[60] = {};         // folder of the special announcement files
    bool live_database = false;       // the edited database is the board's own
    bool break_guard_armed = false;   // keyboard interrupts are being ignored

    // Finds and opens the user database again as start-up did (the DOS shell calls it; the
    // editor cannot reach the frame's finder itself). Set by start-up; null in tests.
    void (*locate_database)(Program &prog) = nullptr;
};

// True when the run is a batch run (/E, /Z or /O).
inline bool batch_mode(const FrameState &frame) {
    return (frame.run_flags & RUN_BATCH_MASK) != 0;
}
