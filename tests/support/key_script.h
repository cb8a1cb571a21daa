#pragma once
// Scripted keys for tests: the program reads keys from a script instead of the terminal, and
// its key waits run on a fake clock that advances only while they wait.

#include "program.h"

#include <cstdint>
#include <string_view>

// Makes prog's keys come from a script (empty so far) and starts the fake clock at 0.
void use_key_script(Program &prog);

// Adds bytes that the terminal sends once key waits have waited delay_ms for them (0: as soon
// as the program looks for a key).
void script_keys(Program &prog, std::string_view bytes, int64_t delay_ms = 0);
