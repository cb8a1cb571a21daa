#pragma once
// Shared pieces of the fuzz targets: a scratch folder made once per process, standard output
// sent to the null device (the program's batch lines would drown the fuzzer's), a fresh
// program object per input, and a check that aborts so the fuzzer keeps the input.

#include "program.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The scratch folder of this process, ending in '/'.
const std::string &fuzz_scratch();

// A program whose files live in the scratch folder, output going nowhere.
std::unique_ptr<Program> fuzz_program();

// Writes size bytes of data as the scratch file name.
void fuzz_write_file(const std::string &name, const uint8_t *data, size_t size);

// Aborts with what when ok is false: a found fault.
void fuzz_check(bool ok, const char *what);

// True when every byte of a fixed text field up to its end holds a NUL somewhere.
bool fuzz_terminated(const char *field, size_t size);
