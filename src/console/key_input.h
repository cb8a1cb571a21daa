#pragma once
// Key input with the inactivity timeout, and time-slice release.

#include <cstdint>

struct Program;

// Waits for a key; letters come upper-cased; 0 announces an extended key's scan code.
int get_key(Program &prog);
// The same without case change.
int get_key_raw(Program &prog);
// 0: one step of a long loop; 0xFFFF: reset and detect; other: set the frequency.
void release_time_slice(Program &prog, uint16_t n);
