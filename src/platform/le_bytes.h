#pragma once
// Little-endian 16-bit words in byte images of the files of DOS programs (the settings file,
// the board's parameter file).

#include <cstdint>

// The little-endian 16-bit value at p.
inline uint16_t get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Stores the low 16 bits of v at p, little-endian.
inline void put16(uint8_t *p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
