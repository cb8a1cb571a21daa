#pragma once
// The PC's names of keys: the character codes of the plain keys the program tests, and the
// scan codes of the extended keys, which the key reader hands out after a 0 (and the key
// decoder numbers KEY_EXTENDED | scan code).

// Character codes of the plain keys the program tests.
constexpr int KEY_BACKSPACE = 0x08;
constexpr int KEY_ENTER = 0x0D;
constexpr int KEY_ESC = 0x1B;

// Scan codes of the extended keys.
constexpr int SCAN_BACK_TAB = 0x0F;
constexpr int SCAN_ALT_Q = 0x10;
constexpr int SCAN_ALT_X = 0x2D;
constexpr int SCAN_F1 = 0x3B;
constexpr int SCAN_F2 = 0x3C;
constexpr int SCAN_F6 = 0x40;
constexpr int SCAN_F9 = 0x43;
constexpr int SCAN_F10 = 0x44;
constexpr int SCAN_HOME = 0x47;
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_PAGE_UP = 0x49;
constexpr int SCAN_LEFT = 0x4B;
constexpr int SCAN_RIGHT = 0x4D;
constexpr int SCAN_END = 0x4F;
constexpr int SCAN_DOWN = 0x50;
constexpr int SCAN_PAGE_DOWN = 0x51;
constexpr int SCAN_INS = 0x52;
constexpr int SCAN_DEL = 0x53;
constexpr int SCAN_CTRL_LEFT = 0x73;
constexpr int SCAN_CTRL_RIGHT = 0x74;
constexpr int SCAN_F11 = 0x85;
constexpr int SCAN_F12 = 0x86;
