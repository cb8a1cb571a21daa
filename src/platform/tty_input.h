#pragma once
// Reading the terminal's input: non-blocking reads and a wait with a timeout, with the end of
// the input (EOF, hang-up) told apart from "nothing typed yet".

#include <cstdint>

// Outcome of tty_wait_input.
enum TtyWait {
    TTY_INPUT,       // bytes are waiting
    TTY_TIMEOUT,     // the time ran out with nothing typed
    TTY_CLOSED,      // the input has ended (EOF, hang-up, a bad descriptor)
    TTY_INTERRUPTED, // a signal arrived: look at hang-up and window-size flags, then wait again
};

// Waits up to timeout_ms milliseconds (negative: without limit) for input on fd.
TtyWait tty_wait_input(int fd, int timeout_ms);

// Reads what is waiting on fd without blocking: the byte count, 0 when nothing is waiting,
// -1 when the input has ended.
int tty_read_input(int fd, uint8_t *buffer, int size);

// Gives the rest of the processor's time slice to other programs; never sleeps. False when
// the system refused.
bool tty_yield_processor();
