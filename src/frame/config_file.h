#pragma once
// The configuration file: program_dir + program_name + ".INI", version 2 (a 120-byte header
// and a string area of shared NUL-terminated strings); version-1 files are converted.

#include <cstdint>
#include <string>

struct Program;

constexpr int CONFIG_HEADER_SIZE = 120;
constexpr int CONFIG_AREA_LIMIT = 2048; // most string-area bytes a save writes
constexpr int CONFIG_V1_SIZE = 278;

// The configuration file's path, "%s%s.INI" of program_dir and program_name.
std::string config_file_path(const Program &prog);

// Loads the configuration file in full: 0 when loaded, -1 when missing or unreadable. Ends the
// run (code 1) on a file that is not a valid version-2 file.
int load_config(Program &prog);

// Writes the settings to the existing file (never creates it); show prints the saving notes.
// 0 when written, -1 when nothing or not all was written.
int save_config(Program &prog, bool show);

// Looks for the file in program_dir, then in the current folder and each folder of PATH; a
// file found elsewhere moves program_dir there. False when it is nowhere.
bool find_config_file(Program &prog);

// Finds the file (program_dir, then the current folder and PATH), runs the installation dialog
// when there is none, loads it and normalises the settings. Result as load_config, or the
// dialog's when that fails.
int locate_config(Program &prog);

// Converts the version-1 file at path: reads its values, deletes it and has the installation
// dialog write a version-2 file. Returns the dialog's result.
int convert_config_v1(Program &prog, const std::string &path);

// Offset in the string area (filled up to fill) of the first stored string equal to text or
// ending with it, letters a-z compared without case; -1 when there is none.
int find_in_string_area(const uint8_t *area, int fill, const char *text);
