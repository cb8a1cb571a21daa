#include "render_floor.h"

#include "platform/cp437.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {

// Decimal digits of n >= 0.
size_t digits(int n) {
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        d++;
    }
    return d;
}

// One SGR parameter: its number and what it does to the terminal's pen (a state number).
struct SgrParam {
    int number;
    std::function<int(int)> apply;
};

// The colour pen: foreground and background 0-15 in ANSI order (8-15 bright) or 16 for the
// terminal's default, and blink.
constexpr int DEFAULT_COLOUR = 16;
constexpr int COLOUR_STATES = 17 * 17 * 2;

int colour_state(int fg, int bg, bool blink) {
    return (fg * 17 + bg) * 2 + (blink ? 1 : 0);
}

std::vector<SgrParam> colour_params() {
    std::vector<SgrParam> p;
    p.push_back({0, [](int) { return colour_state(DEFAULT_COLOUR, DEFAULT_COLOUR, false); }});
    p.push_back({5, [](int s) { return s | 1; }});
    p.push_back({25, [](int s) { return s & ~1; }});
    for (int c = 0; c < 16; c++) {
        auto fg = [c](int s) { return colour_state(c, s / 2 % 17, s & 1); };
        auto bg = [c](int s) { return colour_state(s / 2 / 17, c, s & 1); };
        p.push_back({c < 8 ? 30 + c : 90 + c - 8, fg});
        p.push_back({c < 8 ? 40 + c : 100 + c - 8, bg});
    }
    return p;
}

// The pen that shows a PC attribute in colour.
int colour_pen_of(uint8_t attr, bool blink) {
    bool high = (attr & 0x80) != 0;
    int fg = pc_ansi_colour(attr & 7) + (attr & 0x08);
    int bg = pc_ansi_colour((attr >> 4) & 7) + (high && !blink ? 8 : 0);
    return colour_state(fg, bg, high && blink);
}

// The monochrome pen: reverse, bold, dim, underline and blink as bits.
constexpr int REVERSE = 1, BOLD = 2, DIM = 4, UNDERLINE = 8, BLINK = 16;
constexpr int MONO_STATES = 32;

std::vector<SgrParam> mono_params() {
    auto set = [](int bits) { return [bits](int s) { return s | bits; }; };
    auto clear = [](int bits) { return [bits](int s) { return s & ~bits; }; };
    return {{0, [](int) { return 0; }},
            {1, set(BOLD)},
            {2, set(DIM)},
            {22, clear(BOLD | DIM)},
            {4, set(UNDERLINE)},
            {24, clear(UNDERLINE)},
            {5, set(BLINK)},
            {25, clear(BLINK)},
            {7, set(REVERSE)},
            {27, clear(REVERSE)}};
}

// The look the renderer gives a PC attribute on a monochrome screen (as the monochrome adapter
// showed it): light-grey background reverse, foreground 1 underlined, black dim, bit 3 bold.
int mono_pen_of(uint8_t attr, bool blink) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    int pen = 0;
    if (bg == 7)
        pen |= REVERSE;
    else if (fg == 0)
        pen |= DIM;
    else if (fg == 1)
        pen |= UNDERLINE;
    if ((attr & 0x08) && !(pen & DIM)) pen |= BOLD;
    if ((attr & 0x80) && blink) pen |= BLINK;
    return pen;
}

// Bytes of the shortest sequence ESC [ p;p;...;p m from pen from to every pen.
std::vector<size_t> shortest_sequences(int from, int states, const std::vector<SgrParam> &params) {
    std::vector<size_t> best(static_cast<size_t>(states), SIZE_MAX);
    using Entry = std::pair<size_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    best[static_cast<size_t>(from)] = 2; // "ESC [", each parameter then adds itself and ';'/'m'
    queue.push({2, from});
    while (!queue.empty()) {
        auto [cost, state] = queue.top();
        queue.pop();
        if (cost > best[static_cast<size_t>(state)]) continue;
        for (const SgrParam &p : params) {
            int next = p.apply(state);
            size_t c = cost + digits(p.number) + 1;
            if (c < best[static_cast<size_t>(next)]) {
                best[static_cast<size_t>(next)] = c;
                queue.push({c, next});
            }
        }
    }
    return best;
}

// Bytes of the shortest cursor position to 0-based (x, y): the column is left out for the first.
size_t goto_cost(int x, int y) {
    return 3 + digits(y + 1) + (x > 0 ? 1 + digits(x + 1) : 0);
}

// Bytes of a forward move by n > 0 cells: the count is left out for one.
size_t forward_cost(int n) {
    return n == 1 ? 3 : 3 + digits(n);
}

size_t glyph_cost(uint8_t ch) {
    char glyph[4];
    return static_cast<size_t>(cp437_utf8(ch, glyph));
}

} // namespace

SgrFloor make_sgr_floor(bool mono, bool blink) {
    SgrFloor f;
    f.mono = mono;
    f.blink = blink;
    f.cost.assign(256 * 256, 0);
    std::vector<SgrParam> params = mono ? mono_params() : colour_params();
    int states = mono ? MONO_STATES : COLOUR_STATES;
    auto pen_of = [&](int attr) {
        return mono ? mono_pen_of(static_cast<uint8_t>(attr), blink)
                    : colour_pen_of(static_cast<uint8_t>(attr), blink);
    };
    for (int from = 0; from < 256; from++) {
        std::vector<size_t> best = shortest_sequences(pen_of(from), states, params);
        for (int to = 0; to < 256; to++) {
            int pen = pen_of(to);
            size_t c = pen == pen_of(from) ? 0 : best[static_cast<size_t>(pen)];
            f.cost[static_cast<size_t>(from) * 256 + to] =
                static_cast<uint8_t>(std::min<size_t>(c, 255));
        }
    }
    return f;
}

size_t render_floor_bytes(const TextScreen &before, const TextScreen &after, const SgrFloor &sgr) {
    auto sgr_cost = [&sgr](int pen, uint8_t attr) -> size_t {
        return pen < 0 ? 0 : sgr.cost[static_cast<size_t>(pen) * 256 + attr];
    };
    size_t total = 0;
    int pen = -1; // the attribute the terminal draws in; -1 before the first changed cell
    for (int y = 0; y < after.rows; y++) {
        const TextCell *was = &before.cells[static_cast<size_t>(y) * before.columns];
        const TextCell *now = &after.cells[static_cast<size_t>(y) * after.columns];
        int last = -1; // the row's last changed cell so far
        for (int x = 0; x < after.columns; x++) {
            if (was[x] == now[x]) continue;
            if (last < 0) {
                total += goto_cost(x, y);
            } else if (x > last + 1) {
                size_t move = forward_cost(x - last - 1) + sgr_cost(pen, now[x].attr);
                size_t rewrite = 0;
                int through = pen;
                for (int k = last + 1; k < x; k++) {
                    rewrite += sgr_cost(through, now[k].attr) + glyph_cost(now[k].ch);
                    through = now[k].attr;
                }
                rewrite += sgr_cost(through, now[x].attr);
                if (rewrite < move) {
                    total += rewrite;
                    pen = now[x].attr;
                } else
                    total += forward_cost(x - last - 1);
            }
            total += sgr_cost(pen, now[x].attr) + glyph_cost(now[x].ch);
            pen = now[x].attr;
            last = x;
        }
    }
    return total;
}
