#pragma once
// Per-user files: the files named after record numbers follow their records when records
// move. They live in opus_path and are named "<number>.<ext>" with an extension "?BS"
// (.BBS, .GBS, ...); "DARO$TMP.CWF" is the one temporary name while two change places.
// Nothing here touches a file unless the caller has the board's own database.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct Program;

// "%s%u.%s": the per-user file of record number with extension, in opus_path.
std::string user_file_name(const Program &prog, unsigned number, const char *extension);
// "%sDARO$TMP.CWF": the temporary name in opus_path.
std::string user_file_temp_name(const Program &prog);

// A per-user file found by a directory search.
struct FoundUserFile {
    unsigned number = 0;    // the record number its leading digits give
    char extension[4] = {}; // the three extension characters, upper case
};
// Reads a directory entry as a per-user file: a name beginning with a digit and a
// three-character extension ending in "BS". False for any other name.
bool parse_user_file_name(const std::string &name, FoundUserFile &out);
// The per-user files matching the DOS pattern (a search in opus_path), in the order found.
std::vector<FoundUserFile> find_user_files(const std::string &pattern);

// Exchanges records first and second (distinct, 1 to record_count) and their per-user files.
void swap_records(Program &prog, uint16_t first, uint16_t second);

// After a sort of records first to last: formers[i] is the number the record now at position
// first + i had before. Each per-user file of the range takes its record's new number; a file
// that cannot be put back is rescued as "<number>.BAK".
void renumber_user_files(Program &prog, uint16_t first, uint16_t last,
                         const std::vector<uint16_t> &formers);

// The zap's view of the board's folder: its per-user files (.BBS, .GBS, .OLD) listed once, so
// that a pass over thousands of records asks the file system once instead of twice a record.
// Kept up to date by the operations below; lives for one zap.
struct ZapUserFiles {
    bool listed = false;
    std::string folder;                                 // Linux path, ending in '/'
    std::unordered_map<std::string, std::string> names; // upper-case name -> name on disk
    std::vector<bool> numbered; // [n]: a listed name may begin with number n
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
