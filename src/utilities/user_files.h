#pragma once
// Per-user files: the files named after record numbers follow their records when records
// move.

#include <cstdint>
#include <string>
#include <unordered_map>

struct Program;

// Exchanges records first and second (distinct, 1 to record_count) and their per-user files.
void swap_records(Program &prog, uint16_t first, uint16_t second);

// The zap's view of the board's folder: its per-user files (.BBS, .GBS, .OLD) listed once, so
// that a pass over thousands of records asks the file system once instead of twice a record.
// Kept up to date by the operations below; lives for one zap.
struct ZapUserFiles {
    bool listed = false;
    std::string folder;                                 // Linux path, ending in '/'
    std::unordered_map<std::string, std::string> names; // upper-case name -> name on disk
};

// Lists the per-user files of the board's folder into files (files.listed false when the
// folder cannot be read: the operations then ask the file system each time).
void list_zap_user_files(Program &prog, ZapUserFiles &files);

// A removed record's .BBS file becomes its .OLD file (an older .OLD gives way); the .GBS file
// stays. Failures are silent.
void retire_user_file(Program &prog, uint16_t number, ZapUserFiles *files = nullptr);
// A kept record moving down from number from to number to takes its .BBS and .GBS files
// along. Failures are silent: a file whose new name is taken keeps its old name.
void move_user_files(Program &prog, uint16_t from, uint16_t to, ZapUserFiles *files = nullptr);
