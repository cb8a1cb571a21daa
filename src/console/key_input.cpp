#include "console/key_input.h"
#include "program.h"

#include <cstdio>
#include <sched.h>

// Minimal forms until key input lands.
int get_key(Program &prog)
{
    int c = get_key_raw(prog);
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

int get_key_raw(Program &prog)
{
    (void)prog;
    int c = std::getchar();
    return c == EOF ? 0x1B : c;
}

void release_time_slice(Program &prog, uint16_t n)
{
    KeyState &k = prog.keys;
    if (n == 0xFFFF) {
        k.multitasker_flags = 0;
        k.timeslice_counter = k.timeslice_frequency = 1;
    } else if (n != 0) {
        k.timeslice_counter = k.timeslice_frequency = n;
    }
    if (k.timeslice_counter > 0 && --k.timeslice_counter != 0)
        return;
    if (k.multitasker_flags == 0)
        k.multitasker_flags = 0x04 | 0x08;
    sched_yield();
    k.timeslice_counter = k.timeslice_frequency;
}
