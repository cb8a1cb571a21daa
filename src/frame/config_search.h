#pragma once
// Where the settings file is: beside the program, in the current folder or on PATH. Apart from
// the rest of the settings' frame code, so that the installation dialog and the loading both
// use it without a circle.

struct Program;

// Looks for the file in program_dir, then in the current folder and each folder of PATH; a
// file found elsewhere moves program_dir there. False when it is nowhere.
bool find_config_file(Program &prog);
