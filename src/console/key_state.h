#pragma once
// State of key input and time slices.

#include "platform/key_decoder.h"

#include <cstdint>
#include <deque>
#include <string>

// Bits of multitasker_flags: how a time slice is given away.
constexpr uint16_t MULTITASKER_DOS_IDLE = 0x01;            // the idle call
constexpr uint16_t MULTITASKER_HOST_RELEASE = 0x04 | 0x08; // the host's time-slice release

// Bytes that a test makes the terminal send once the program has waited delay_ms for them.
struct ScriptedInput {
    int64_t delay_ms = 0; // idle time in key waits before the bytes arrive; 0: none
    std::string bytes;    // what the terminal sends
};

struct KeyState {
    // Time slices.
    uint16_t timeslice_counter = 0;   // calls of release_time_slice left until the next slice
    uint16_t timeslice_frequency = 0; // every Nth call gives a slice away
    uint16_t multitasker_flags = 0;   // MULTITASKER_* bits; 0 until detection has run
    unsigned slices_released = 0;     // slices given away so far (for tests and measurements)

    // Input and decoding.
    int input_fd = 0;          // where keys are read: standard input
    KeyDecoder decoder;        // escape sequence or UTF-8 character being collected
    int64_t held_since_ms = 0; // when the decoder last took a byte of what it holds
    std::deque<int> decoded;   // keys decoded, not yet handed out (KEY_EXTENDED | scan...)
    int pending_scan = -1;     // scan code due after the 0 of an extended key; -1 none
    std::string typeahead;     // bytes to decode before reading the terminal again
    bool input_closed = false; // the input has ended (EOF or hang-up)
    bool ending = false;       // a key wait is ending the run; later waits get Esc at once
    unsigned bells = 0;        // warning bells rung so far (for tests)

    // A scripted terminal for tests: keys come from script, time is script_clock_ms and
    // advances only while a key wait waits. Script bytes arrive when the program next looks
    // for a key (so drain_keys leaves them alone). An exhausted script types nothing more:
    // waits with a time limit let the time pass, a wait without one finds the input closed.
    bool scripted = false;
    std::deque<ScriptedInput> script; // what arrives, in order
    int64_t script_clock_ms = 0;      // the fake monotonic clock
};
