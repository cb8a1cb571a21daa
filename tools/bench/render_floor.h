#pragma once
// bench: the least bytes any renderer must send to make a terminal that shows one text screen
// show another of the same size, the yardstick of the renderer's updates.
//
// Per row with changes: one cursor position to its first changed cell; between two changed
// cells of the row, the cheaper of a forward move (CSI n C) and rewriting the unchanged cells
// between them as they are; the UTF-8 bytes of each changed cell's code page 437 glyph; and the
// shortest SGR sequence at each change of attribute on the way. The attribute before the first
// changed cell is taken to be the one that cell needs.

#include "platform/text_screen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of the shortest SGR sequence from each attribute to each other one, for a terminal in
// colour or monochrome, with bit 7 as blink or as a bright background. The SGR parameters are
// the ones a renderer of PC attributes has: 0, the 16 foreground and background colours, 5 and
// 25 in colour; 0, 1, 2, 4, 5, 7 and 22, 24, 25, 27 in monochrome.
struct SgrFloor {
    bool mono = false;
    bool blink = false;
    std::vector<uint8_t> cost; // [from * 256 + to]
};

SgrFloor make_sgr_floor(bool mono, bool blink);

// Bytes of the floor for the change from before to after (same size, sgr made for after's
// blink meaning).
size_t render_floor_bytes(const TextScreen &before, const TextScreen &after, const SgrFloor &sgr);
