#pragma once
// Finding the settings file, creating it through the installation dialog on a first start and
// converting a version-1 file; reading and writing it is userdb/settings_file.h.

#include "frame/config_search.h"
#include "userdb/settings_file.h"

#include <string>

struct Program;

// Loads the settings file in full: 0 when loaded, -1 when missing or unreadable. A version-1
// file is converted once through the installation dialog. Ends the run (code 1) on a file that
// is not a valid version-2 file.
int load_config(Program &prog);

// Finds the file (program_dir, then the current folder and PATH), runs the installation dialog
// when there is none, loads it and normalises the settings. Result as load_config, or the
// dialog's when that fails.
int locate_config(Program &prog);

// Converts the version-1 file at path: reads its values and has the installation dialog write
// a version-2 file over it when accepted; until then the old file stays as it is. Returns the
// dialog's result.
int convert_config_v1(Program &prog, const std::string &path);
