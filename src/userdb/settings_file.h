#pragma once
// The settings file: program_dir + program_name + ".INI", version 2 (a 120-byte header and a
// string area of shared NUL-terminated strings), read into and written from prog.config; the
// values of a version-1 file are read for its conversion. Finding the file, creating it on a
// first start and the conversion's dialog are the frame's (frame/config_file.h).

#include <cstdint>
#include <string>

struct ConfigRecord;
struct Program;

constexpr int CONFIG_HEADER_SIZE = 120;
constexpr int CONFIG_AREA_LIMIT = 2048; // most string-area bytes a save writes
constexpr int CONFIG_V1_SIZE = 278;

// Result of read_config_file for a version-1 file left for conversion.
constexpr int CONFIG_VERSION_1 = 1;

// The settings file's path, "%s%s.INI" of program_dir and program_name.
std::string config_file_path(const Program &prog);

// The version word of the header image in config.
unsigned config_header_version(const ConfigRecord &config);

// Reads the settings file at path in full: 0 when loaded, -1 when missing or unreadable.
// A version-1 file gives CONFIG_VERSION_1, with only its header read, when convertible.
// Ends the run (code 1) on a file that is not a valid version-2 file.
int read_config_file(Program &prog, const std::string &path, bool convertible);

// Ends the run (code 1) unless the header image is that of a version-2 file at path.
void check_config_header(Program &prog, const std::string &path);

// Reads the values of the version-1 file at path into the settings; a short file is reported
// and its missing fields stay as they were. The file is left as it is.
void read_config_v1(Program &prog, const std::string &path);

// Writes the settings over the existing file (never creates it): a new file is written aside,
// flushed and renamed over the old one, so a failure leaves the old file whole. show prints
// the saving notes. 0 when written, -1 when nothing or not all was written.
int save_config(Program &prog, bool show);

// Offset in the string area (filled up to fill) of the first stored string equal to text or
// ending with it, letters a-z compared without case; -1 when there is none.
int find_in_string_area(const uint8_t *area, int fill, const char *text);
