#pragma once
// Key input with the inactivity timeout, and time-slice release. Keys follow the PC
// convention: a character code, or 0 announcing an extended key whose scan code the next read
// returns. A key wait blocks until a key, the next warning bell or the inactivity deadline is
// due, so an idle program costs no processor time.

#include "platform/pc_keys.h" // KEY_ENTER, KEY_ESC, SCAN_* of the keys tested

#include <cstdint>
#include <string_view>

struct Program;

// Waits for a key; bytes a-z come upper-cased (the scan code after a 0 too); 0 announces an
// extended key's scan code. Ends the run through fatal_exit 1 after inactivity_seconds
// without a key, or when the input has ended or the terminal hung up.
int get_key(Program &prog);
// The same without case change.
int get_key_raw(Program &prog);
// Waits for a key like get_key; an extended key is read whole, its scan code too, and reads
// as 0, so the caller can ignore it.
int get_plain_key(Program &prog);

// True when a key can be read without waiting (long loops look before calling check_abort).
bool key_waiting(Program &prog);

// Reads and throws away every key typed ahead, without waiting. Returns true when an Esc or a
// cursor-position report was among them (the start-up ANSI probe).
bool drain_keys(Program &prog);

// Bytes to be read as if the terminal had sent them, ahead of what it sends next.
void push_typeahead(Program &prog, std::string_view bytes);

// 0: one step of a long loop; 0xFFFF: reset and detect; other: set the frequency.
void release_time_slice(Program &prog, uint16_t n);

// True when keys can be waited for: standard input and output are a terminal, or a test's
// key script stands in for one.
bool keys_available(const Program &prog);
