/*
 * Feeds a program's key input from a queue of timed chunks; use_key_script empties that queue, so
 * it comes before script_keys.
 */
#include "support/key_script.h"

void use_key_script(Program &prog) {
    prog.keys.scripted = true;
    prog.keys.script.clear();
    prog.keys.script_clock_ms = 0;
}

void script_keys(Program &prog, std::string_view bytes, int64_t delay_ms) {
    prog.keys.script.push_back(ScriptedInput{delay_ms, std::string(bytes)});
}
