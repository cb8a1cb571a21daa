#pragma once
// A small model of a colour terminal for renderer tests: it applies exactly the sequences the
// renderer may send (cursor position and forward, erase display, SGR, cursor show/hide and shape,
// bell, cursor report request) and records anything else as an error, so a test can check both what
// the terminal ends up showing and that nothing unexpected was sent. Header-only, so the
// platform tests (which link only the platform layer) can use it too.

#include "platform/cp437.h"
#include "platform/text_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VtModel {
    int columns = 80;
    int rows = 25;
    std::vector<TextCell> cells = std::vector<TextCell>(80 * 25, TextCell{' ', 0x07});
    int x = 0, y = 0;          // cursor
    bool wrap_pending = false; // the last column was written
    uint8_t attr = 0x07;       // PC attribute the SGR state stands for
    uint8_t fg = 7, bg = 0;    // the SGR state: PC colours (bit 3 bright)
    bool blink = false;
    bool cursor_visible = true;
    int cursor_shape = 0; // DECSCUSR parameter last seen
    int bells = 0;
    int cursor_reports = 0; // "ESC [ 6 n" seen
    int erases = 0;         // "ESC [ 2 J" seen
    std::string errors;     // what the model did not understand

    VtModel(int c = 80, int r = 25)
        : columns(c), rows(r), cells(static_cast<size_t>(c) * r, TextCell{' ', 0x07}) {}

    TextCell &at(int cx, int cy) { return cells[static_cast<size_t>(cy) * columns + cx]; }
};

// PC colour of an ANSI colour number.
inline uint8_t vt_pc_colour(int ansi) {
    static const uint8_t PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return PC_OF_ANSI[ansi & 7];
}

// Applies the parameters of an SGR sequence (the colour form of the renderer). The pen's
// parts change one by one, so bit 7 is set while either blink or a bright background is on.
inline void vt_sgr(VtModel &vt, const std::vector<int> &p) {
    for (int v : p) {
        if (v == 0) {
            vt.fg = 7;
            vt.bg = 0;
            vt.blink = false;
        } else if (v == 5 || v == 25)
            vt.blink = v == 5;
        else if (v >= 30 && v <= 37)
            vt.fg = vt_pc_colour(v - 30);
        else if (v >= 90 && v <= 97)
            vt.fg = vt_pc_colour(v - 90) | 0x08;
        else if (v >= 40 && v <= 47)
            vt.bg = vt_pc_colour(v - 40);
        else if (v >= 100 && v <= 107)
            vt.bg = vt_pc_colour(v - 100) | 0x08;
        else if (v == 1 || v == 2 || v == 4 || v == 7 || v == 22 || v == 24 || v == 27) {
        } // monochrome forms: tests of those read the bytes themselves
        else
            vt.errors += "sgr " + std::to_string(v) + "; ";
    }
    vt.attr = static_cast<uint8_t>(vt.fg | (vt.bg & 7) << 4 | (vt.blink || vt.bg & 8 ? 0x80 : 0));
}

// Applies one CSI sequence: private marks '?', parameters, an intermediate and the final.
inline void vt_csi(VtModel &vt, bool priv, const std::vector<int> &p, char inter, char final) {
    int p0 = p.empty() ? 0 : p[0];
    if (priv && (final == 'h' || final == 'l') && p0 == 25)
        vt.cursor_visible = final == 'h';
    else if (priv && final == 'c')
        vt.cursor_shape = 100 + p0;
    else if (inter == ' ' && final == 'q')
        vt.cursor_shape = p0;
    else if (final == 'H') {
        vt.y = std::max(p0, 1) - 1;
        vt.x = p.size() > 1 ? std::max(p[1], 1) - 1 : 0;
        if (vt.x >= vt.columns || vt.y >= vt.rows) vt.errors += "cursor outside; ";
        vt.x = std::min(vt.x, vt.columns - 1);
        vt.y = std::min(vt.y, vt.rows - 1);
        vt.wrap_pending = false;
    } else if (final == 'C') {
        vt.x = std::min(vt.x + std::max(p0, 1), vt.columns - 1);
        vt.wrap_pending = false;
    } else if (final == 'J' && p0 == 2) {
        for (TextCell &c : vt.cells)
            c = TextCell{' ', 0x07};
        vt.erases++;
    } else if (final == 'm')
        vt_sgr(vt, p.empty() ? std::vector<int>{0} : p);
    else if (final == 'n' && p0 == 6)
        vt.cursor_reports++;
    else
        vt.errors += std::string("csi ") + final + "; ";
}

// Writes one character of text at the cursor.
inline void vt_text(VtModel &vt, uint32_t code_point) {
    int c = cp437_from_unicode(code_point);
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0) || c < 0) {
        vt.errors += "control or foreign character " + std::to_string(code_point) + "; ";
        return;
    }
    if (vt.wrap_pending) {
        vt.x = 0;
        vt.y = std::min(vt.y + 1, vt.rows - 1);
        vt.wrap_pending = false;
    }
    vt.at(vt.x, vt.y) = TextCell{static_cast<uint8_t>(c), vt.attr};
    if (vt.x + 1 < vt.columns)
        vt.x++;
    else
        vt.wrap_pending = true;
}

// Feeds bytes the renderer sent.
inline void vt_feed(VtModel &vt, std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            bool priv = i < bytes.size() && bytes[i] == '?';
            if (priv) i++;
            std::vector<int> p;
            int value = -1;
            char inter = 0;
            while (i < bytes.size()) {
                char c = bytes[i];
                if (c >= '0' && c <= '9')
                    value = (value < 0 ? 0 : value * 10) + (c - '0');
                else if (c == ';') {
                    p.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else if (c >= 0x20 && c <= 0x2F)
                    inter = c;
                else
                    break;
                i++;
            }
            if (value >= 0) p.push_back(value);
            if (i >= bytes.size()) {
                vt.errors += "cut sequence; ";
                return;
            }
            vt_csi(vt, priv, p, inter, bytes[i++]);
        } else if (b == '\a') {
            vt.bells++;
            i++;
        } else if (b == '\r') {
            vt.x = 0;
            vt.wrap_pending = false;
            i++;
        } else if (b == '\n') {
            vt.y = std::min(vt.y + 1, vt.rows - 1);
            i++;
        } else if (b < 0x80) {
            vt_text(vt, b);
            i++;
        } else {
            int len = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            uint32_t cp = len == 3 ? b & 0x0F : b & 0x1F;
            if (len == 1 || i + len > bytes.size()) {
                vt.errors += "bad utf-8; ";
                return;
            }
            for (int k = 1; k < len; k++)
                cp = cp << 6 | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
            vt_text(vt, cp);
            i += len;
        }
    }
}

// Empty when the model shows the screen's cells (within the model's size); otherwise the
// first difference. 0x00 shows as a blank, so it compares equal to 0x20.
inline std::string vt_compare(VtModel &vt, const TextScreen &s) {
    for (int cy = 0; cy < std::min(vt.rows, s.rows); cy++)
        for (int cx = 0; cx < std::min(vt.columns, s.columns); cx++) {
            TextCell want = s.cells[static_cast<size_t>(cy) * s.columns + cx];
            if (want.ch == 0x00) want.ch = 0x20;
            TextCell got = vt.at(cx, cy);
            if (!(got == want))
                return "cell " + std::to_string(cx + 1) + "," + std::to_string(cy + 1) + ": got " +
                       std::to_string(got.ch) + "/" + std::to_string(got.attr) + " want " +
                       std::to_string(want.ch) + "/" + std::to_string(want.attr);
        }
    return "";
}
