#pragma once
// Code page 437, the PC's character set, and Unicode. Every one of the 256 codes has a visible
// glyph: the control codes show as their PC symbols (0x01 a smiling face, 0x1B a left arrow, 0x7F
// a house), so converted text never carries a control character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point of the glyph of a code page 437 character.
uint32_t cp437_unicode(uint8_t c);

// UTF-8 bytes of the glyph of c into out (1 to 3 bytes, no terminator); returns the count.
int cp437_utf8(uint8_t c, char out[4]);

// A printable ASCII look-alike of the glyph of c (0x20 to 0x7E): accents dropped, lines and
// corners as - | +, shades and blocks as #, the control glyphs as a near shape.
char cp437_ascii(uint8_t c);

// A whole code page 437 text as UTF-8.
std::string cp437_to_utf8(std::string_view text);

// The code page 437 byte whose glyph is code_point, or -1 when none is. U+0020 gives 0x20 (not
// 0x00, which also shows as a blank); a few look-alikes are accepted too (U+03B2 for 0xE1,
// U+2126 for 0xEA, U+2208 for 0xEE).
int cp437_from_unicode(uint32_t code_point);
