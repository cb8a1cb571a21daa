// Per-user files: the swap of two records with their files, and the renumbering after a sort.
#include "utilities/user_files.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/record_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>

namespace {

constexpr size_t USER_FILE_TABLE_LIMIT = 8174; // entries of the sort's per-user file table

// One per-user file during a renumbering (8 bytes).
//
// Offset Size Field
// 0      2    number: record number in the name when searched (the number before the sort)
// 2      2    current: record number the file carries on disk now
// 4      4    extension: three characters and a NUL
struct UserFileEntry {
    uint16_t number;
    uint16_t current;
    char extension[4];
};
static_assert(sizeof(UserFileEntry) == 8);

// Reports a failed rename on its own line (batch) or the cleared status line, then waits.
void report_rename_failure(Program &prog, const std::string &from, const std::string &to) {
    if (batch_mode(prog.frame))
        con_printf(prog, "\n");
    else
        clear_status_line(prog);
    con_printf(prog, "Could NOT Rename %s to %s ", from.c_str(), to.c_str());
    pause_ms(prog, 2000);
}

// The per-user files of record number (the search "%s%u.?BS").
std::vector<FoundUserFile> user_files_of(const Program &prog, unsigned number) {
    return find_user_files(user_file_name(prog, number, "?BS"));
}

// Exchanges the per-user files of two records, kind by kind (the extension), so that every
// file follows its record and stays of its kind, as after a sort. Failures are silent: the
// records are exchanged in any case.
void swap_user_files(Program &prog, unsigned first, unsigned second) {
    std::vector<FoundUserFile> files = user_files_of(prog, first);
    for (const FoundUserFile &f : user_files_of(prog, second))
        files.push_back(f);
    if (files.empty()) return;
    con_printf(prog, " CWF%s... ", files.size() > 1 ? "'s" : "");
    std::vector<std::string> exchanged; // extensions already done
    for (const FoundUserFile &f : files) {
        std::string extension = f.extension;
        if (std::find(exchanged.begin(), exchanged.end(), extension) != exchanged.end()) continue;
        exchanged.push_back(extension);
        std::string name_a = user_file_name(prog, first, f.extension);
        std::string name_b = user_file_name(prog, second, f.extension);
        bool has_a = dos_exists(name_a), has_b = dos_exists(name_b);
        if (has_a && has_b) {
            std::string temp = user_file_temp_name(prog);
            if (dos_exists(temp)) dos_delete(temp);
            if (dos_rename(name_a, temp) != 0) continue;
            if (dos_rename(name_b, name_a) != 0) {
                dos_rename(temp, name_a); // put back: both stay as they were
                continue;
            }
            dos_rename(temp, name_b);
        } else if (has_a) {
            dos_rename(name_a, name_b);
        } else if (has_b) {
            dos_rename(name_b, name_a);
        }
    }
}

// Reads a record for the swap, marked changed so the online check looks at it: true when its
// user is not online.
bool swappable(Program &prog, uint16_t n) {
    read_record(prog, prog.store.db_handle, n);
    prog.store.record_dirty = true;
    return user_online_check(prog) == 1;
}

// The per-user files of a renumbering's range as one listing of their folder, so thousands of
// renames need no further search of it (a missing name costs a search of the whole folder).
// Every name a renumbering touches carries a number of the range, or is the temporary name.
struct UserFileFolder {
    std::string dir;                                      // the Linux folder, ending in '/'
    std::unordered_map<std::string, std::string> on_disk; // upper-case name -> name on disk
};

std::string upper_name(std::string name) {
    for (char &c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

// The number the leading digits of a name give, or 0 when it does not begin with a digit.
unsigned leading_number(const std::string &name) {
    unsigned number = 0;
    for (size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        number = number > 100000 ? number : number * 10 + static_cast<unsigned>(name[i] - '0');
    return number;
}

// Lists the names of opus_path with a number from first to last (and the temporary name)
// into folder, in name order; false when the folder cannot be mapped.
bool list_user_file_folder(const Program &prog, unsigned first, unsigned last,
                           UserFileFolder &folder, std::vector<std::string> &names) {
    std::string opus = field_text(prog.config.opus_path);
    MappedPath m = map_dos_path(opus.empty() ? std::string(".") : opus);
    if (!m.ok) return false;
    folder.dir = m.path.empty() ? "./" : m.path;
    if (folder.dir.back() != '/') folder.dir += '/';
    for (std::string &name : dos_find_files(opus + "*")) {
        std::string upper = upper_name(name);
        unsigned number = leading_number(name);
        if (upper != "DARO$TMP.CWF" && (number < first || number > last)) continue;
        folder.on_disk.emplace(upper, name);
        names.push_back(std::move(name));
    }
    return true;
}

bool folder_has(const UserFileFolder &folder, const std::string &name) {
    return folder.on_disk.count(name) != 0;
}

// Renames within the folder, failing when from is missing or to exists (any case).
int folder_rename(UserFileFolder &folder, const std::string &from, const std::string &to) {
    auto it = folder.on_disk.find(from);
    if (it == folder.on_disk.end() || folder_has(folder, to)) return -1;
    if (dos_rename_exact(folder.dir + it->second, folder.dir + to) != 0) return -1;
    folder.on_disk.erase(it);
    folder.on_disk.emplace(to, to);
    return 0;
}

void folder_delete(UserFileFolder &folder, const std::string &name) {
    auto it = folder.on_disk.find(name);
    if (it == folder.on_disk.end()) return;
    if (dos_delete(folder.dir + it->second) == 0) folder.on_disk.erase(it);
}

std::string short_name(unsigned number, const char *extension) {
    return std::to_string(number) + "." + extension;
}

// Gives the file of entry e the number target, exchanging it with the file there (which takes
// e's current number). Failures are reported and leave what could not move.
void renumber_entry(Program &prog, UserFileFolder &folder, std::vector<UserFileEntry> &table,
                    UserFileEntry &e, unsigned target) {
    const std::string temp = "DARO$TMP.CWF";
    std::string source = short_name(e.current, e.extension);
    std::string dest = short_name(target, e.extension);
    unsigned from = e.current;
    auto full = [&](const std::string &name) {
        return name == temp ? user_file_temp_name(prog) : field_text(prog.config.opus_path) + name;
    };
    bool aside = false;
    if (folder_has(folder, dest)) {
        folder_delete(folder, temp);
        if (folder_rename(folder, dest, temp) != 0)
            return report_rename_failure(prog, full(dest), full(temp));
        aside = true;
        for (UserFileEntry &d : table) {
            if (d.current == target && std::string(d.extension) == e.extension) {
                d.current = e.current;
                break;
            }
        }
    }
    if (folder_rename(folder, source, dest) == 0)
        e.current = static_cast<uint16_t>(target);
    else
        report_rename_failure(prog, full(source), full(dest));
    if (!aside || folder_rename(folder, temp, source) == 0) return;
    report_rename_failure(prog, full(temp), full(source));
    std::string rescue = short_name(from, "BAK");
    if (folder_rename(folder, temp, rescue) == 0) return;
    con_printf(prog, "Huh? ");
    report_rename_failure(prog, full(temp), full(rescue));
}

} // namespace

std::string user_file_name(const Program &prog, unsigned number, const char *extension) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%u.%s", prog.config.opus_path, number, extension);
    return name;
}

std::string user_file_temp_name(const Program &prog) {
    return field_text(prog.config.opus_path) + "DARO$TMP.CWF";
}

bool parse_user_file_name(const std::string &name, FoundUserFile &out) {
    size_t dot = name.rfind('.');
    if (name.empty() || name[0] < '0' || name[0] > '9') return false;
    if (dot == std::string::npos || name.size() - dot != 4) return false;
    std::string ext = name.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (ext[1] != 'B' || ext[2] != 'S') return false;
    out.number = leading_number(name);
    std::snprintf(out.extension, sizeof out.extension, "%s", ext.c_str());
    return true;
}

std::vector<FoundUserFile> find_user_files(const std::string &pattern) {
    std::vector<FoundUserFile> files;
    for (const std::string &name : dos_find_files(pattern)) {
        FoundUserFile f;
        if (parse_user_file_name(name, f)) files.push_back(f);
    }
    return files;
}

void swap_records(Program &prog, uint16_t first, uint16_t second) {
    StoreState &store = prog.store;
    con_printf(prog, "  Swapping... ");
    if (!swappable(prog, first) || !swappable(prog, second)) return;
    con_printf(prog, " Records... ");
    read_spare_record(prog, store.db_handle, first);
    read_record(prog, store.db_handle, second);
    write_spare_record(prog, store.db_handle, second);
    store.record_dirty = true;
    write_record(prog, store.db_handle, first);
    if (prog.frame.live_database) swap_user_files(prog, first, second);
    store.index_needed = true;
}

void renumber_user_files(Program &prog, uint16_t first, uint16_t last,
                         const std::vector<uint16_t> &formers) {
    con_printf(prog, "Updating CWF's... ");
    UserFileFolder folder;
    std::vector<std::string> names;
    if (last < first || formers.size() < size_t{last} - first + 1u) return;
    if (!list_user_file_folder(prog, first, last, folder, names)) return;
    std::vector<FoundUserFile> found;
    for (const std::string &name : names) {
        FoundUserFile f;
        // Names differing only in case stand for one file, as they would on DOS.
        if (folder.on_disk.at(upper_name(name)) != name) continue;
        if (dos_wildcard_match("*.?BS", name) && parse_user_file_name(name, f) &&
            f.number >= first && f.number <= last)
            found.push_back(f);
    }
    if (found.empty() || found.size() > USER_FILE_TABLE_LIMIT) return;
    std::vector<UserFileEntry> table;
    try {
        table.resize(found.size());
    } catch (const std::bad_alloc &) {
        fatal_exit(prog, WARN_MEMORY);
        return;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        UserFileEntry &e = table[i];
        e.number = e.current = static_cast<uint16_t>(found[i].number);
        std::snprintf(e.extension, sizeof e.extension, "%s", found[i].extension);
    }
    // new_number[former - first]: where the record that had number former stands now.
    std::vector<uint16_t> new_number(size_t{last} - first + 1u, 0);
    for (size_t i = 0; i < new_number.size(); ++i)
        if (formers[i] >= first && formers[i] <= last)
            new_number[formers[i] - first] = static_cast<uint16_t>(first + i);
    for (size_t k = table.size(); k-- > 0;) {
        UserFileEntry &e = table[k];
        unsigned target = new_number[e.number - first];
        if (target == 0 || e.current == target) continue;
        renumber_entry(prog, folder, table, e, target);
    }
}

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

// Whether the listing may hold a file of record number; false spares a pass over thousands
// of records without files the building of their names.
bool may_have_files(const ZapUserFiles &files, uint16_t number) {
    return number < files.numbered.size() && files.numbered[number];
}

// Renames a listed file to a new name, the file of record number; fails, as a rename does,
// when the name is taken.
void rename_listed(ZapUserFiles &files, const std::string &from, const std::string &to,
                   uint16_t number) {
    auto source = files.names.find(from);
    if (source == files.names.end() || files.names.count(to)) return;
    if (dos_rename_exact(files.folder + source->second, files.folder + to) != 0) return;
    files.names.erase(source);
    files.names[to] = to;
    if (number >= files.numbered.size()) files.numbered.resize(size_t{number} + 1);
    files.numbered[number] = true;
}

// Renames the file of number with extension to the same extension of to, when it exists.
void move_one_user_file(Program &prog, uint16_t from, uint16_t to, const char *extension,
                        ZapUserFiles *files) {
    if (files && files->listed) {
        rename_listed(*files, zap_listed_name(from, extension), zap_listed_name(to, extension), to);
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
        if (!zap_user_file(upper)) continue;
        files.names.emplace(upper, name);
        unsigned long number = std::strtoul(upper.c_str(), nullptr, 10);
        if (number > UINT16_MAX) continue; // no record has it
        if (number >= files.numbered.size()) files.numbered.resize(number + 1);
        files.numbered[number] = true;
    }
}

void retire_user_file(Program &prog, uint16_t number, ZapUserFiles *files) {
    if (files && files->listed) {
        if (!may_have_files(*files, number)) return;
        std::string bbs = zap_listed_name(number, "BBS");
        if (!files->names.count(bbs)) return;
        std::string old = zap_listed_name(number, "OLD");
        auto present = files->names.find(old);
        if (present != files->names.end()) {
            if (dos_delete(files->folder + present->second) == 0) files->names.erase(present);
        }
        rename_listed(*files, bbs, old, number);
        return;
    }
    std::string bbs = zap_user_file_name(prog, number, "BBS");
    if (!dos_exists(bbs)) return;
    std::string old = zap_user_file_name(prog, number, "OLD");
    if (dos_exists(old)) dos_delete(old);
    dos_rename(bbs, old);
}

void move_user_files(Program &prog, uint16_t from, uint16_t to, ZapUserFiles *files) {
    if (files && files->listed && !may_have_files(*files, from)) return;
    move_one_user_file(prog, from, to, "BBS", files);
    move_one_user_file(prog, from, to, "GBS", files);
}
