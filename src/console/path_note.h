#pragma once
// Why a DOS path could not be used when its drive letter has no folder: the messages of a file
// that cannot be found, opened or run name the file as DOS knew it, and this note beside them
// names the variable to set ("Drive C: is not mapped: set DARO_DRIVE_C to its folder").

#include <string>
#include <string_view>
#include <vector>

struct Program;

// When a path's drive letter is not mapped: the note on a line of its own after the text
// printed last (start-up lines and batch output), once for each such drive among the paths,
// and true. False, printing nothing, when every path maps.
bool note_unmapped_lines(Program &prog, const std::vector<std::string> &dos_paths);

// The same for a message on the status line: it stays there for pause ms first, then the note
// takes the status line (for the caller's own pause). Plain output gets the note as a line.
bool note_unmapped_status(Program &prog, std::string_view dos_path, int pause);
