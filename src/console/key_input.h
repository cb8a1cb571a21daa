#pragma once
// Key input with the inactivity timeout, and time-slice release. Keys follow the PC
// convention: a character code, or 0 announcing an extended key whose scan code the next read
// returns. A key wait blocks until a key, the next warning bell or the inactivity deadline is
// due, so an idle program costs no processor time.

#include <cstdint>
#include <string_view>

struct Program;

// Character codes of the plain keys the program tests.
constexpr int KEY_BACKSPACE = 0x08;
constexpr int KEY_ENTER = 0x0D;
constexpr int KEY_ESC = 0x1B;

// Scan codes of the extended keys the program tests (they follow a 0).
constexpr int SCAN_ALT_Q = 0x10;
constexpr int SCAN_ALT_X = 0x2D;
constexpr int SCAN_F1 = 0x3B;
constexpr int SCAN_F2 = 0x3C;
constexpr int SCAN_F6 = 0x40;
constexpr int SCAN_F9 = 0x43;
constexpr int SCAN_HOME = 0x47;
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_LEFT = 0x4B;
constexpr int SCAN_RIGHT = 0x4D;
constexpr int SCAN_END = 0x4F;
constexpr int SCAN_DOWN = 0x50;
constexpr int SCAN_INS = 0x52;
constexpr int SCAN_DEL = 0x53;
constexpr int SCAN_CTRL_LEFT = 0x73;
constexpr int SCAN_CTRL_RIGHT = 0x74;

// Waits for a key; bytes a-z come upper-cased (the scan code after a 0 too); 0 announces an
// extended key's scan code. Ends the run through fatal_exit 1 after inactivity_seconds
// without a key, or when the input has ended or the terminal hung up.
int get_key(Program &prog);
// The same without case change.
int get_key_raw(Program &prog);

// True when a key can be read without waiting (long loops look before calling check_abort).
bool key_waiting(Program &prog);

// Reads and throws away every key typed ahead, without waiting. Returns true when an Esc or a
// cursor-position report was among them (the start-up ANSI probe).
bool drain_keys(Program &prog);

// Bytes to be read as if the terminal had sent them, ahead of what it sends next.
void push_typeahead(Program &prog, std::string_view bytes);

// 0: one step of a long loop; 0xFFFF: reset and detect; other: set the frequency.
void release_time_slice(Program &prog, uint16_t n);
