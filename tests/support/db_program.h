#pragma once
// A program over a user file in a temporary folder, as start-up leaves a batch run or the
// editor: the settings name the folder for every path, the database is open shared with its
// records counted and record 1 read, and the screen goes nowhere.

#include "program.h"
#include "support/test_program.h"
#include "userdb/user_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Settings of one test board.
struct DbProgramOptions {
    uint16_t run_flags = 0; // RUN_* bits; a RUN_BATCH_MASK bit makes it a batch run
    uint8_t method = 1;     // sort_zap_method: 1 Fast, 2 Safe
    bool live = true;       // the database is the board's own (per-user files follow)
    uint8_t expired_privilege = PRIV_DISGRACE;
    const char *user_file = "USER.DAT";
    const char *save_file = "USER.SAV";
};

// Writes records as the folder's user file and opens it in a new program.
std::unique_ptr<Program> make_db_program(const TempDir &dir, const std::vector<UserRecord> &records,
                                         const DbProgramOptions &options = {});

// Every whole record of a record file ("" or missing: none).
std::vector<UserRecord> read_all_records(const std::string &path);

// Lines of a text file split at "\r\n" (a last line without one included).
std::vector<std::string> crlf_lines(const std::string &path);
