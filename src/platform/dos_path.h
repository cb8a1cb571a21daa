#pragma once
// DOS-style paths on Linux: both separators, drive letters through DARO_DRIVE_X, and
// component-wise case-insensitive lookup (an exact match wins), so C:\OPUS\USER.DAT finds
// /srv/bbs/opus/user.dat when DARO_DRIVE_C=/srv/bbs. Plain Linux paths work as they are.

#include <string>
#include <string_view>
#include <vector>

// A DOS path mapped to the Linux path naming the same file. Components that do not exist
// keep the name as written (so a new file gets that name). ok is false, with a message that
// names the variable, for a drive letter whose DARO_DRIVE_X is not set.
struct MappedPath {
    bool ok = false;
    std::string path;
    std::string error;
};

MappedPath map_dos_path(std::string_view dos_path);

// True when the path names an existing file or folder.
bool dos_exists(std::string_view dos_path);
// True when a Linux path (as map_dos_path gives it) names something, taken as written.
bool dos_exists_exact(const std::string &path);

// Case-insensitive DOS wildcard match of one name component. The name part (before the last
// dot) and the extension are matched separately: '?' is exactly one character, '*' any run of
// characters within its part. "*" alone matches every name; a pattern without a dot matches
// only names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// Names (as they are on disk) of the regular files in the pattern's folder whose names match
// the wildcard last component of the pattern, sorted.
std::vector<std::string> dos_find_files(std::string_view dos_pattern);

// True when both paths, once mapped, name the same file (or the same missing path).
bool dos_same_file(std::string_view a, std::string_view b);

// DOS device names recognised by name alone ("NUL", "CON", "PRN", "AUX", "COM1".."COM4",
// "LPT1".."LPT4", with or without a trailing colon), compared case-insensitively as a whole;
// DOS_DEVICE_NONE otherwise, also for a name with a drive or folder in front of it.
enum DosDevice {
    DOS_DEVICE_NONE,
    DOS_DEVICE_NUL,
    DOS_DEVICE_CON,
    DOS_DEVICE_PRN,
    DOS_DEVICE_AUX,
    DOS_DEVICE_COM1,
    DOS_DEVICE_COM2,
    DOS_DEVICE_COM3,
    DOS_DEVICE_COM4,
    DOS_DEVICE_LPT1,
    DOS_DEVICE_LPT2,
    DOS_DEVICE_LPT3,
    DOS_DEVICE_LPT4,
};
DosDevice dos_device(std::string_view name);

// The current folder as a DOS-style path: upper case, ending in a separator.
std::string dos_current_dir();

// The current folder exactly as Linux names it, without a trailing separator ("" when unknown),
// for going back to it later.
std::string dos_linux_current_dir();

// Makes the folder a DOS path names the current one; 0 on success, -1 otherwise. Linux has one
// current folder per process, not one per drive letter.
int dos_change_dir(std::string_view dos_path);
