#pragma once
// The installation dialog: items A to Q of the settings on one screen, written to the
// configuration file on acceptance. It is the only place the configuration file is created.

struct Program;

// Runs the dialog; the result of the configuration save on acceptance (0 written, -1 not).
// Ends the run on Esc (code 1) or when the file cannot be created or written (codes 6, 7).
int install_dialog(Program &prog);
