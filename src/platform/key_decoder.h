#pragma once
// Terminal input bytes turned into PC keys. A plain key is its character code (code page 437;
// UTF-8 input is converted); an extended key is KEY_EXTENDED plus its PC scan code, which the
// key reader hands out as a 0 followed by the scan code. The escape sequences of xterm, VT220,
// rxvt, the Linux console and tmux are recognised; an unknown or broken sequence is swallowed
// whole, so none of its bytes ever arrives as a letter. Pure: bytes in, keys out, no clock.

#include "platform/pc_keys.h"

#include <cstdint>

constexpr int KEY_NONE = -1;                 // no key (yet)
constexpr int KEY_EXTENDED = 0x100;          // KEY_EXTENDED | scan code: an extended key
constexpr int KEY_CURSOR_REPORT = 0x200;     // the terminal's cursor-position report ESC[row;colR
constexpr int KEY_DECODE_MAX = 4;            // most keys one byte can complete
constexpr int KEY_SEQUENCE_MAX = 24;         // bytes of one escape sequence kept
constexpr int KEY_ESC_TIMEOUT_MS = 30;       // a lone Esc is the Esc key after this much silence
constexpr int KEY_SEQUENCE_TIMEOUT_MS = 250; // a begun sequence is given up after this much

// Decoding state between bytes: the escape sequence or UTF-8 character being collected.
struct KeyDecoder {
    uint8_t held[KEY_SEQUENCE_MAX] = {}; // the escape sequence so far, ESC first
    int held_length = 0;                 // bytes in held; 0 when no sequence is open
    bool overflow = false; // a control sequence outgrew held: swallowed up to its final byte
    bool after_cr = false; // the last byte was CR, so an LF right after it is the same Enter
    uint8_t utf8[4] = {};  // bytes of a UTF-8 character being collected
    int utf8_length = 0;   // bytes in utf8
    int utf8_need = 0;     // continuation bytes still expected
    int report_row = 0;    // row of the last cursor-position report
    int report_column = 0; // column of the last cursor-position report
};

// Decodes one input byte; stores the keys it completes (at most KEY_DECODE_MAX) in out and
// returns how many.
int key_decoder_feed(KeyDecoder &d, uint8_t byte, int *out);

// True while part of a sequence is held that only more bytes or its timeout can settle.
bool key_decoder_holding(const KeyDecoder &d);

// How long to wait for the rest of what is held before key_decoder_expire settles it.
int key_decoder_timeout_ms(const KeyDecoder &d);

// Settles what is held after its timeout (a lone Esc becomes the Esc key, Esc and a letter
// an Alt key, a broken sequence nothing); stores the keys in out and returns how many.
int key_decoder_expire(KeyDecoder &d, int *out);
