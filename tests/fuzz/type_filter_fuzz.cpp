// The viewer's TYPE filter over any bytes: what reaches the terminal is UTF-8 text, CR, LF, TAB
// and only the colour and cursor sequences of ANSI pictures.
#include "child/child_runner.h"
#include "fuzz_support.h"

#include <cstring>
#include <string>

// Length of the allowed sequence at out[at] (an ESC), or 0 when it is not one.
static size_t allowed_sequence(const std::string &out, size_t at) {
    if (at + 2 >= out.size() || out[at + 1] != '[') return 0;
    size_t i = at + 2;
    while (i < out.size() && (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ';'))
        i++;
    if (i >= out.size() || !std::strchr("mHfABCDsuJK", out[i])) return 0;
    if (out[i] == 'J' && out.compare(at, i - at + 1, "\x1b[3J") == 0) return 0;
    return i - at + 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TypeFilter filter;
    std::string out;
    // Fed in two pieces, so sequences cut between two reads are covered.
    size_t half = size / 2;
    type_filter_feed(filter, std::string_view(reinterpret_cast<const char *>(data), half), out);
    type_filter_feed(
        filter, std::string_view(reinterpret_cast<const char *>(data) + half, size - half), out);
    type_filter_finish(filter, out);
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1B) {
            size_t n = allowed_sequence(out, i);
            fuzz_check(n > 0, "only colour and cursor sequences");
            i += n - 1;
        } else if (c < 0x20 || c == 0x7F) {
            fuzz_check(c == '\r' || c == '\n' || c == '\t', "no other control byte");
        }
    }
    return 0;
}
