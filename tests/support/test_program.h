#pragma once
// Test fixtures: a fresh Program over a temporary folder, and small file builders.

#include "program.h"
#include "support/scratch_dir.h"

#include <memory>
#include <string>

// A temporary folder removed with the object.
using TempDir = ScratchDir;

// A fresh program object, as the frame creates it at start-up.
std::unique_ptr<Program> make_program();

// Writes bytes to a file, replacing it.
inline void write_file(const std::string &path, const std::string &bytes) {
    scratch_write(path, bytes);
}
// Reads a whole file ("" when missing).
inline std::string read_file(const std::string &path) {
    return scratch_read(path);
}
