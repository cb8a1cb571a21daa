#pragma once
// The program's entry: start-up, batch runs and the frame loop around the editor.

// Runs the program over argv and returns the process exit code.
int daro_main(int argc, char **argv);
