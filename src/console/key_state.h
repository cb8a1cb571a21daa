#pragma once
// State of key input and time slices. (Filled in by the key input module.)

#include <cstdint>

struct KeyState {
    uint16_t timeslice_counter = 0;
    uint16_t timeslice_frequency = 0;
    uint16_t multitasker_flags = 0;
};
