#include "platform/dos_path.h"
#include "platform/fault_seam.h"
#include "platform/text_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ASCII upper case of one character; DOS names are compared this way.
char upper(char c) {
    return static_cast<char>(upper_char(static_cast<unsigned char>(c)));
}

// True when a and b are equal letters compared without regard to ASCII case.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// True when the path starts with a drive letter and a colon.
bool has_drive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Splits a path at both separators, dropping empty components.
std::vector<std::string> split_components(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// True when path names something that exists (symbolic links followed).
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case (the first in sorted
// order when several do), or "" when there is none.
std::string find_ignoring_case(const std::string &folder, const std::string &name) {
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return "";
    std::string best;
    while (struct dirent *e = readdir(d)) {
        std::string_view entry = e->d_name;
        if (same_ignoring_case(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
    return best;
}

// Appends one component to a Linux path, looked up in its folder: exact name first, then
// without regard to case; a missing one keeps the name as written. found says whether the
// folder so far exists, so nothing is searched below a missing folder.
void append_component(std::string &path, const std::string &name, bool &found) {
    std::string folder = path;
    if (!path.empty() && path.back() != '/') path += '/';
    if (!found || name == "." || name == "..") {
        path += name;
        return;
    }
    if (exists(path + name)) {
        path += name;
        return;
    }
    std::string other = find_ignoring_case(folder, name);
    if (other.empty()) {
        path += name;
        found = false;
        return;
    }
    path += other;
}

// The folder a drive letter stands for, from DARO_DRIVE_X, without a trailing separator.
MappedPath drive_root(char letter) {
    MappedPath m;
    char var[] = "DARO_DRIVE_X";
    var[sizeof(var) - 2] = upper(letter);
    const char *root = std::getenv(var);
    if (!root || !*root) {
        m.error = std::string("Drive ") + upper(letter) + ": is not mapped: set " + var +
                  " to its folder";
        return m;
    }
    m.ok = true;
    m.path = root;
    while (m.path.size() > 1 && m.path.back() == '/')
        m.path.pop_back();
    return m;
}

// Splits a file name into its name part and extension at the last dot.
void split_name(std::string_view name, std::string_view &base, std::string_view &ext) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        base = name;
        ext = {};
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

// Matches one name part against its pattern: '?' is exactly one character, '*' any run.
bool match_part(std::string_view pat, std::string_view s) {
    size_t p = 0, i = 0, star = std::string_view::npos, resume = 0;
    while (i < s.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = p++;
            resume = i;
        } else if (p < pat.size() && (pat[p] == '?' || upper(pat[p]) == upper(s[i]))) {
            p++;
            i++;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*')
        p++;
    return p == pat.size();
}

// An absolute path with "." and ".." resolved and no trailing separator, by text alone.
std::string normalise(const std::string &path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char buf[4096];
        full = std::string(getcwd(buf, sizeof(buf)) ? buf : "") + "/" + full;
    }
    std::vector<std::string> out;
    for (const std::string &c : split_components(full)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    std::string r;
    for (const std::string &c : out)
        r += "/" + c;
    return r.empty() ? "/" : r;
}

} // namespace

MappedPath map_dos_path(std::string_view dos_path) {
    MappedPath m;
    std::string_view rest = dos_path;
    if (has_drive(dos_path)) {
        m = drive_root(dos_path[0]);
        if (!m.ok) return m;
        rest = dos_path.substr(2);
    } else {
        m.ok = true;
        if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) m.path = "/";
    }
    bool found = true;
    for (const std::string &c : split_components(rest))
        append_component(m.path, c, found);
    if (!rest.empty() && (rest.back() == '/' || rest.back() == '\\') && !m.path.empty() &&
        m.path.back() != '/')
        m.path += '/';
    return m;
}

bool dos_exists(std::string_view dos_path) {
    MappedPath m = map_dos_path(dos_path);
    return m.ok && !m.path.empty() && exists(m.path);
}

bool dos_exists_exact(const std::string &path) {
    return !path.empty() && exists(path);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*") return true;
    std::string_view pbase, pext, nbase, next;
    split_name(pattern, pbase, pext);
    split_name(name, nbase, next);
    return match_part(pbase, nbase) && match_part(pext, next);
}

std::vector<std::string> dos_find_files(std::string_view dos_pattern) {
    std::vector<std::string> names;
    size_t cut = dos_pattern.find_last_of("/\\");
    std::string_view folder, pattern;
    if (cut != std::string_view::npos) {
        folder = dos_pattern.substr(0, cut + 1);
        pattern = dos_pattern.substr(cut + 1);
    } else if (has_drive(dos_pattern)) {
        folder = dos_pattern.substr(0, 2);
        pattern = dos_pattern.substr(2);
    } else {
        pattern = dos_pattern;
    }
    MappedPath m = map_dos_path(folder.empty() ? std::string_view(".") : folder);
    if (!m.ok) return names;
    std::string dir = m.path.empty() ? "." : m.path;
    if (dir.back() != '/') dir += '/';
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent *e = readdir(d)) {
        if (!dos_wildcard_match(pattern, e->d_name)) continue;
        // The entry's own type spares a stat per name in large folders; links and
        // filesystems that do not tell are asked.
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            regular = stat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool dos_same_file(std::string_view a, std::string_view b) {
    MappedPath ma = map_dos_path(a), mb = map_dos_path(b);
    if (!ma.ok || !mb.ok) return false;
    struct stat sa, sb;
    bool ea = stat(ma.path.c_str(), &sa) == 0, eb = stat(mb.path.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea || eb) return false;
    return same_ignoring_case(normalise(ma.path), normalise(mb.path));
}

DosDevice dos_device(std::string_view name) {
    static const struct {
        const char *name;
        DosDevice device;
    } table[] = {
        {"NUL", DOS_DEVICE_NUL},   {"CON", DOS_DEVICE_CON},   {"PRN", DOS_DEVICE_PRN},
        {"AUX", DOS_DEVICE_AUX},   {"COM1", DOS_DEVICE_COM1}, {"COM2", DOS_DEVICE_COM2},
        {"COM3", DOS_DEVICE_COM3}, {"COM4", DOS_DEVICE_COM4}, {"LPT1", DOS_DEVICE_LPT1},
        {"LPT2", DOS_DEVICE_LPT2}, {"LPT3", DOS_DEVICE_LPT3}, {"LPT4", DOS_DEVICE_LPT4},
    };
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    for (const auto &entry : table)
        if (same_ignoring_case(name, entry.name)) return entry.device;
    return DOS_DEVICE_NONE;
}

std::string dos_current_dir() {
    char buf[4096];
    std::string dir = getcwd(buf, sizeof(buf)) ? buf : "";
    upper_in_place(dir);
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string dos_linux_current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

int dos_change_dir(std::string_view dos_path) {
    MappedPath m = map_dos_path(dos_path);
    if (!m.ok || m.path.empty() || fault_hit(FAULT_CHDIR)) return -1;
    return chdir(m.path.c_str()) == 0 ? 0 : -1;
}
