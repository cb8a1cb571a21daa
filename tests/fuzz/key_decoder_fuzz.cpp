// Terminal input of any bytes: every key the decoder hands out is a character, an extended key
// or a cursor report, never more than its limit at once, and nothing stays held for ever.
// A 0xFF byte in the input stands for the timeout running out.
#include "fuzz_support.h"
#include "platform/key_decoder.h"

// True for a key the decoder may hand out.
static bool valid_key(int key) {
    if (key >= 0 && key <= 0xFF) return true;
    if (key > KEY_EXTENDED && key <= (KEY_EXTENDED | 0xFF)) return true;
    return key == KEY_CURSOR_REPORT;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    KeyDecoder d;
    int keys[KEY_DECODE_MAX];
    for (size_t i = 0; i < size; i++) {
        int n = data[i] == 0xFF ? key_decoder_expire(d, keys) : key_decoder_feed(d, data[i], keys);
        fuzz_check(n >= 0 && n <= KEY_DECODE_MAX, "key count within its limit");
        for (int k = 0; k < n; k++)
            fuzz_check(valid_key(keys[k]), "a key of the PC convention");
        fuzz_check(d.held_length >= 0 && d.held_length <= KEY_SEQUENCE_MAX, "held within bounds");
    }
    key_decoder_expire(d, keys);
    if (key_decoder_holding(d)) key_decoder_expire(d, keys);
    fuzz_check(!key_decoder_holding(d), "two expiries settle everything");
    return 0;
}
