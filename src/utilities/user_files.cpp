#include "utilities/user_files.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"

#include <string>

// Placeholder until the per-user files are written: exchanges nothing.
void swap_records(Program &, uint16_t, uint16_t) {}

// ---------------------------------------------------------------------------------------------
// The zap's per-user files: exactly .BBS and .GBS, by plain renames that fail on a taken name.

namespace {

// "%s%u.%s": the per-user file of record number with extension, in the board's folder.
std::string zap_user_file_name(const Program &prog, uint16_t number, const char *extension) {
    return field_text(prog.config.opus_path) + std::to_string(number) + "." + extension;
}

// Renames the file of number with extension to the same extension of to, when it exists.
void move_one_user_file(Program &prog, uint16_t from, uint16_t to, const char *extension) {
    std::string source = zap_user_file_name(prog, from, extension);
    if (dos_exists(source)) dos_rename(source, zap_user_file_name(prog, to, extension));
}

} // namespace

void retire_user_file(Program &prog, uint16_t number) {
    std::string bbs = zap_user_file_name(prog, number, "BBS");
    if (!dos_exists(bbs)) return;
    std::string old = zap_user_file_name(prog, number, "OLD");
    if (dos_exists(old)) dos_delete(old);
    dos_rename(bbs, old);
}

void move_user_files(Program &prog, uint16_t from, uint16_t to) {
    move_one_user_file(prog, from, to, "BBS");
    move_one_user_file(prog, from, to, "GBS");
}
