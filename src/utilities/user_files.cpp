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

// "%u.%s", the name alone, as the listing keys it.
std::string zap_listed_name(uint16_t number, const char *extension) {
    return std::to_string(number) + "." + extension;
}

// Whether a name on disk is one the zap moves: digits, then .BBS, .GBS or .OLD.
bool zap_user_file(const std::string &upper) {
    size_t dot = upper.find('.');
    if (dot == 0 || dot == std::string::npos || upper.size() != dot + 4) return false;
    for (size_t i = 0; i < dot; i++)
        if (upper[i] < '0' || upper[i] > '9') return false;
    std::string ext = upper.substr(dot + 1);
    return ext == "BBS" || ext == "GBS" || ext == "OLD";
}

// Renames a listed file to a new name; fails, as a rename does, when the name is taken.
void rename_listed(ZapUserFiles &files, const std::string &from, const std::string &to) {
    auto source = files.names.find(from);
    if (source == files.names.end() || files.names.count(to)) return;
    if (dos_rename_exact(files.folder + source->second, files.folder + to) != 0) return;
    files.names.erase(source);
    files.names[to] = to;
}

// Renames the file of number with extension to the same extension of to, when it exists.
void move_one_user_file(Program &prog, uint16_t from, uint16_t to, const char *extension,
                        ZapUserFiles *files) {
    if (files && files->listed) {
        rename_listed(*files, zap_listed_name(from, extension), zap_listed_name(to, extension));
        return;
    }
    std::string source = zap_user_file_name(prog, from, extension);
    if (dos_exists(source)) dos_rename(source, zap_user_file_name(prog, to, extension));
}

} // namespace

void list_zap_user_files(Program &prog, ZapUserFiles &files) {
    std::string opus = field_text(prog.config.opus_path);
    MappedPath folder = map_dos_path(opus.empty() ? "." : opus);
    files.names.clear();
    files.listed = folder.ok && dos_exists(opus.empty() ? "." : opus);
    if (!files.listed) return;
    files.folder = folder.path;
    if (files.folder.empty() || files.folder.back() != '/') files.folder += '/';
    for (const std::string &name : dos_find_files(opus + "*.*")) {
        std::string upper = name;
        for (char &ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (zap_user_file(upper)) files.names.emplace(upper, name);
    }
}

void retire_user_file(Program &prog, uint16_t number, ZapUserFiles *files) {
    if (files && files->listed) {
        std::string bbs = zap_listed_name(number, "BBS");
        if (!files->names.count(bbs)) return;
        std::string old = zap_listed_name(number, "OLD");
        auto present = files->names.find(old);
        if (present != files->names.end()) {
            if (dos_delete(files->folder + present->second) == 0) files->names.erase(present);
        }
        rename_listed(*files, bbs, old);
        return;
    }
    std::string bbs = zap_user_file_name(prog, number, "BBS");
    if (!dos_exists(bbs)) return;
    std::string old = zap_user_file_name(prog, number, "OLD");
    if (dos_exists(old)) dos_delete(old);
    dos_rename(bbs, old);
}

void move_user_files(Program &prog, uint16_t from, uint16_t to, ZapUserFiles *files) {
    move_one_user_file(prog, from, to, "BBS", files);
    move_one_user_file(prog, from, to, "GBS", files);
}
