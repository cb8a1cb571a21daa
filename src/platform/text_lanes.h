#pragma once
// Text sixteen bytes at a time, for the passes that look at a field of every record: upper
// case as DOS has it (only a-z change) and the masks that keep the first lanes of a vector.
// x86-64 always has SSE2; elsewhere the callers keep their word-at-a-time code.

#if defined(__SSE2__)
#include <cstdint>
#include <emmintrin.h>

// 64 bytes of 0xFF, then 64 of 0.
struct LaneMasks {
    char bytes[128];
};
constexpr LaneMasks make_lane_masks() {
    LaneMasks m{};
    for (int i = 0; i < 64; i++)
        m.bytes[i] = static_cast<char>(0xFF);
    return m;
}
inline constexpr LaneMasks LANE_MASKS = make_lane_masks();

// All ones in the lanes before lane n, 0 in the others, for n from -48 to 64.
inline __m128i first_lanes(int n) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(LANE_MASKS.bytes + 64 - n));
}

// The bytes with a-z changed to A-Z. Shifted by 0x1F the lower-case letters are the 26 lowest
// signed byte values; every other byte, those from 0x80 up too, stays as it is.
inline __m128i upper_lanes(__m128i v) {
    __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x1F));
    __m128i lower = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26), shifted);
    return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// Sixteen bytes from p, which need no alignment.
inline __m128i load_lanes(const char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The bits of the lanes that hold byte value c.
inline uint32_t lanes_equal(__m128i v, char c) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif
