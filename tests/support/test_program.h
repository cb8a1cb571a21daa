#pragma once
// Test fixtures: a fresh Program over a temporary folder, and small file builders.

#include "program.h"

#include <memory>
#include <string>

// A temporary folder removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;                                  // ends with '/'
    std::string file(const std::string &name) const { return path + name; }
};

// A fresh program object, as the frame creates it at start-up.
std::unique_ptr<Program> make_program();

// Writes bytes to a file, replacing it.
void write_file(const std::string &path, const std::string &bytes);
// Reads a whole file ("" when missing).
std::string read_file(const std::string &path);
