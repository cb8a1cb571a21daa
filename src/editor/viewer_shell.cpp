#include "editor/viewer_shell.h"

// Placeholder until the viewer is written: shows nothing.
void view_file(Program &, uint16_t) {}

// Placeholder until the shell is written: runs nothing.
void dos_shell(Program &) {}
