/*
 * Checks the decoder that turns terminal input bytes into PC key numbers. Bytes go in one at a
 * time through key_decoder_feed, which returns how many keys that byte completed. An unfinished
 * sequence stays in the KeyDecoder, where key_decoder_holding reports it, until more bytes arrive
 * or key_decoder_expire settles it as a timeout would. The decode helpers wrap this cycle, and the
 * tests mostly run tables of byte strings with the keys expected from them. No test really waits:
 * the passing of time is just the call to expire.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds bytes one at a time; with settle, lets the Esc timeout pass at the end.
std::vector<int> decode(KeyDecoder &d, const std::string &bytes, bool settle = true) {
    std::vector<int> keys;
    // Overwritten by each feed or expire call, so its keys are copied out at once. KEY_DECODE_MAX
    // is the most a single call may deliver.
    int out[KEY_DECODE_MAX];
    for (char c : bytes) {
        int n = key_decoder_feed(d, static_cast<uint8_t>(c), out);
        keys.insert(keys.end(), out, out + n);
    }
    // Without settle the decoder is left in the middle of its sequence, so a caller can look at
    // its state or go on feeding it.
    if (settle && key_decoder_holding(d)) {
        int n = key_decoder_expire(d, out);
        keys.insert(keys.end(), out, out + n);
    }
    return keys;
}

// Starts from a fresh decoder, so nothing held from an earlier case can leak in. Tests that need
// the state afterwards use the overload above.
std::vector<int> decode(const std::string &bytes, bool settle = true) {
    KeyDecoder d;
    return decode(d, bytes, settle);
}

// Keys without a character are the scan code with a flag added, which keeps them apart from plain
// codes: 0x3D alone is '=', ext(0x3D) is F3.
constexpr int ext(int scan) {
    return KEY_EXTENDED | scan;
}

struct Case {
    const char *terminal;
    // A literal converted to std::string stops at its first zero byte, so a case that feeds NUL
    // has to build its string with an explicit length.
    std::string bytes;
    std::vector<int> keys;
};

// Escape sequences of the terminals, each giving one key.
const Case SEQUENCE_CASES[] = {
    {"xterm", "\x1b[A", {ext(SCAN_UP)}},
    {"xterm", "\x1b[B", {ext(SCAN_DOWN)}},
    {"xterm", "\x1b[C", {ext(SCAN_RIGHT)}},
    {"xterm", "\x1b[D", {ext(SCAN_LEFT)}},
    {"xterm", "\x1b[H", {ext(SCAN_HOME)}},
    {"xterm", "\x1b[F", {ext(SCAN_END)}},
    {"xterm app", "\x1bOA", {ext(SCAN_UP)}},
    {"xterm app", "\x1bOD", {ext(SCAN_LEFT)}},
    {"xterm app", "\x1bOH", {ext(SCAN_HOME)}},
    {"xterm app", "\x1bOF", {ext(SCAN_END)}},
    {"xterm", "\x1bOP", {ext(SCAN_F1)}},
    {"xterm", "\x1bOQ", {ext(SCAN_F2)}},
    {"xterm", "\x1bOR", {ext(0x3D)}},
    {"xterm", "\x1bOS", {ext(0x3E)}},
    {"xterm", "\x1b[2~", {ext(SCAN_INS)}},
    {"xterm", "\x1b[3~", {ext(SCAN_DEL)}},
    {"xterm", "\x1b[5~", {ext(SCAN_PAGE_UP)}},
    {"xterm", "\x1b[6~", {ext(SCAN_PAGE_DOWN)}},
    {"xterm", "\x1b[15~", {ext(0x3F)}},
    {"xterm", "\x1b[17~", {ext(SCAN_F6)}},
    {"xterm", "\x1b[20~", {ext(SCAN_F9)}},
    {"xterm", "\x1b[21~", {ext(SCAN_F10)}},
    {"xterm", "\x1b[23~", {ext(SCAN_F11)}},
    {"xterm", "\x1b[24~", {ext(SCAN_F12)}},
    {"xterm", "\x1b[1;5D", {ext(SCAN_CTRL_LEFT)}},
    {"xterm", "\x1b[1;5C", {ext(SCAN_CTRL_RIGHT)}},
    {"xterm", "\x1b[1;2P", {ext(0x54)}},      // Shift+F1
    {"xterm", "\x1b[15;5~", {ext(0x62)}},     // Ctrl+F5
    {"xterm", "\x1b[1;3A", {ext(0x98)}},      // Alt+Up
    {"xterm", "\x1b[1;2D", {ext(SCAN_LEFT)}}, // Shift+Left: the PC gives plain Left
    {"xterm", "\x1b[1;5H", {ext(0x77)}},      // Ctrl+Home
    {"xterm", "\x1b[3;5~", {ext(0x93)}},      // Ctrl+Del
    {"xterm", "\x1b[Z", {ext(SCAN_BACK_TAB)}},
    {"old xterm", "\x1bO5C", {ext(SCAN_CTRL_RIGHT)}},
    {"old xterm", "\x1b[5D", {ext(SCAN_CTRL_LEFT)}},
    {"VT220", "\x1b[1~", {ext(SCAN_HOME)}},
    {"VT220", "\x1b[4~", {ext(SCAN_END)}},
    {"VT220", "\x1b[11~", {ext(SCAN_F1)}},
    {"VT220", "\x1b[12~", {ext(SCAN_F2)}},
    {"VT220", "\x1b[14~", {ext(0x3E)}},
    {"rxvt", "\x1b[7~", {ext(SCAN_HOME)}},
    {"rxvt", "\x1b[8~", {ext(SCAN_END)}},
    {"rxvt", "\x1bOd", {ext(SCAN_CTRL_LEFT)}},
    {"rxvt", "\x1bOc", {ext(SCAN_CTRL_RIGHT)}},
    {"rxvt", "\x1b[a", {ext(SCAN_UP)}},
    {"rxvt", "\x1b[d", {ext(SCAN_LEFT)}},
    {"rxvt", "\x1b[2^", {ext(0x92)}},     // Ctrl+Ins
    {"rxvt", "\x1b[3$", {ext(SCAN_DEL)}}, // Shift+Del
    {"rxvt", "\x1b[11^", {ext(0x5E)}},    // Ctrl+F1
    {"rxvt", "\x1b[7@", {ext(0x77)}},     // Ctrl+Shift+Home
    {"rxvt", "\x1b[25~", {ext(0x56)}},    // Shift+F3
    {"Linux console", "\x1b[[A", {ext(SCAN_F1)}},
    {"Linux console", "\x1b[[B", {ext(SCAN_F2)}},
    {"Linux console", "\x1b[[E", {ext(0x3F)}},
    {"Linux console", "\x1b[1~", {ext(SCAN_HOME)}},
    {"Linux console", "\x1b[4~", {ext(SCAN_END)}},
    {"Linux console", "\x1b[17~", {ext(SCAN_F6)}},
    {"tmux", "\x1bOA", {ext(SCAN_UP)}},
    {"tmux", "\x1b[1~", {ext(SCAN_HOME)}},
    {"tmux", "\x1b[4~", {ext(SCAN_END)}},
    {"tmux", "\x1b[1;5D", {ext(SCAN_CTRL_LEFT)}},
    {"tmux", "\x1b[20~", {ext(SCAN_F9)}},
    {"keypad", "\x1bOM", {0x0D}},
    {"keypad", "\x1bOq", {'1'}},
    {"keypad", "\x1bOy", {'9'}},
    {"Alt", "\x1bq", {ext(SCAN_ALT_Q)}},
    {"Alt", "\x1bQ", {ext(SCAN_ALT_Q)}},
    {"Alt", "\x1bx", {ext(SCAN_ALT_X)}},
    {"Alt",
     "\x1b"
     "a",
     {ext(0x1E)}},
    {"Alt", "\x1bm", {ext(0x32)}},
    {"Alt",
     "\x1b"
     "1",
     {ext(0x78)}},
    {"Alt",
     "\x1b"
     "0",
     {ext(0x81)}},
};

TEST(KeyDecoder, SequencesOfTheTerminals) {
    // Run without the timeout, so each sequence must give its key on its last byte. The label
    // leaves out the leading Esc, so a failure message does not send a live escape sequence to the
    // terminal.
    for (const Case &c : SEQUENCE_CASES)
        EXPECT_EQ(decode(c.bytes, false), c.keys) << c.terminal << " " << c.bytes.substr(1);
}

// Every proper prefix of a sequence is held without a key: the pieces of a sequence that
// arrives split, however it is split, make no key until its last byte.
TEST(KeyDecoder, SplitSequencesWaitForTheirLastByte) {
    for (const Case &c : SEQUENCE_CASES) {
        KeyDecoder d;
        // For the five bytes of F5, ESC [ 1 5 ~, cut runs from 1 to 4 and feeds the first four,
        // none of which may give a key. Only the ~ fed after the loop completes it.
        for (size_t cut = 1; cut < c.bytes.size(); cut++) {
            int out[KEY_DECODE_MAX];
            // Feeds just the one new byte. The earlier ones are remembered in d, which is why it
            // lives outside this loop.
            EXPECT_EQ(key_decoder_feed(d, static_cast<uint8_t>(c.bytes[cut - 1]), out), 0)
                << c.terminal << " " << c.bytes.substr(1) << " cut " << cut;
            EXPECT_TRUE(key_decoder_holding(d));
        }
        EXPECT_EQ(decode(d, c.bytes.substr(c.bytes.size() - 1), false), c.keys)
            << c.terminal << " " << c.bytes.substr(1);
        // Nothing may stay behind, or the next key typed would be read as part of this sequence.
        EXPECT_FALSE(key_decoder_holding(d));
    }
}

// Sequences that follow each other closely are decoded one by one.
TEST(KeyDecoder, BackToBackSequences) {
    // The x follows a finished sequence, so it is a plain letter and not Alt+X.
    EXPECT_EQ(
        decode("\x1b[A\x1bOB\x1b[1;5Cx\x1b[3~"),
        (std::vector<int>{ext(SCAN_UP), ext(SCAN_DOWN), ext(SCAN_CTRL_RIGHT), 'x', ext(SCAN_DEL)}));
}

TEST(KeyDecoder, PlainBytes) {
    // LF straight after CR is swallowed, so the decoder has to remember the previous byte, while
    // two LF or two CR are two Enters. 0x81 cannot begin a UTF-8 character and passes through as
    // it is.
    const Case cases[] = {
        {"letter", "a", {'a'}},
        {"capital", "Z", {'Z'}},
        {"Backspace as DEL", "\x7f", {0x08}},
        {"Backspace as BS", "\x08", {0x08}},
        {"Enter as CR", "\r", {0x0D}},
        {"Enter as LF", "\n", {0x0D}},
        {"CR LF is one Enter", "\r\n", {0x0D}},
        {"two LF are two", "\n\n", {0x0D, 0x0D}},
        {"CR CR are two", "\r\r", {0x0D, 0x0D}},
        {"Tab", "\t", {0x09}},
        {"Ctrl+C is a key", "\x03", {0x03}},
        {"Ctrl+L", "\x0c", {0x0C}},
        {"NUL is Ctrl+@", std::string(1, '\0'), {ext(0x03)}},
        {"8-bit byte", "\x81", {0x81}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, Utf8BecomesCodePage437) {
    // The bytes C3 BC carry the bits of U+00FC, which code page 437 has at 0x81. E9 announces a
    // three-byte character, so it is held. An x cannot continue it, and both then come out as
    // keys; with nothing following, the timeout releases E9. The smiley's place in that code page
    // is 0x01, which as a key would be Ctrl+A, so it gives none.
    const Case cases[] = {
        {"u umlaut", "\xc3\xbc", {0x81}},
        {"e acute", "\xc3\xa9", {0x82}},
        {"light shade", "\xe2\x96\x91", {0xB0}},
        {"no-break space", "\xc2\xa0", {0xFF}},
        {"euro sign has no code", "\xe2\x82\xac", {}},
        {"glyph of a control code is no key", "\xe2\x98\xba", {}},
        {"emoji has no code", "\xf0\x9f\x98\x80x", {'x'}},
        {"Latin-1 byte then a letter", "\xe9x", {0xE9, 'x'}},
        {"Latin-1 byte alone", "\xe9", {0xE9}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal;
}

// Unknown and broken sequences never leak their bytes as letters.
TEST(KeyDecoder, UnknownAndBrokenSequencesAreSwallowed) {
    // A hundred digits before the final ~ test that an overlong sequence is swallowed right to its
    // end. Stopping at some limit would let the remaining digits through as typed keys.
    std::string long_sequence = "\x1b[" + std::string(100, '1') + "~a";
    // A control byte in the middle drops the sequence but still counts itself, so Enter gives 0x0D
    // and Esc starts a new sequence. Input cut off after ESC [ 1 ; 5 gives nothing at the timeout.
    const Case cases[] = {
        {"unknown tilde key", "\x1b[99~a", {'a'}},
        {"unknown final", "\x1b[1;5ya", {'a'}},
        {"unknown SS3", "\x1bOza", {'a'}},
        {"Linux console unknown", "\x1b[[Za", {'a'}},
        {"Linux console keypad 5", "\x1b[Ga", {'a'}},
        {"device attributes answer", "\x1b[?1;2ca", {'a'}},
        {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
        {"modifyOtherKeys form", "\x1b[27;5;13~", {}},
        {"Alt+punctuation", "\x1b,a", {'a'}},
        {"too long", long_sequence, {'a'}},
        {"broken by Enter", "\x1b[1;5\r", {0x0D}},
        {"broken by Esc", "\x1b[12;\x1b[A", {ext(SCAN_UP)}},
        {"SS3 broken by Enter", "\x1bO\r", {0x0D}},
        {"cut off", "\x1b[1;5", {}},
        {"cut off after ESC [ [", "\x1b[[", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, LoneEscIsSettledByTheTimeout) {
    KeyDecoder d;
    int out[KEY_DECODE_MAX];
    // A first Esc may be the key itself or the start of a sequence, so it is held and gives no key
    // yet.
    EXPECT_EQ(key_decoder_feed(d, 0x1B, out), 0);
    EXPECT_TRUE(key_decoder_holding(d));
    EXPECT_EQ(key_decoder_timeout_ms(d), KEY_ESC_TIMEOUT_MS);
    // Keeps the Esc key responsive: a lone press is delayed by this time before it counts.
    EXPECT_LE(KEY_ESC_TIMEOUT_MS, 50);
    ASSERT_EQ(key_decoder_expire(d, out), 1);
    EXPECT_EQ(out[0], 0x1B);
    EXPECT_FALSE(key_decoder_holding(d));
    // With nothing held, another timeout gives no key, so one press cannot become two.
    EXPECT_EQ(key_decoder_expire(d, out), 0);

    // A control byte or a UTF-8 letter after Esc makes no Alt combination, so Esc comes out as its
    // own key ahead of it. ESC O and ESC [ could still begin a sequence, so only the timeout turns
    // them into Alt+O and Alt+[.
    const Case cases[] = {
        {"two Esc", "\x1b\x1b", {0x1B, 0x1B}},
        {"Esc then Enter", "\x1b\r", {0x1B, 0x0D}},
        {"Esc then Ctrl+C", "\x1b\x03", {0x1B, 0x03}},
        {"Esc then Backspace", "\x1b\x7f", {0x1B, 0x08}},
        {"Esc then a UTF-8 letter", "\x1b\xc3\xbc", {0x1B, 0x81}},
        {"Esc O alone is Alt+O", "\x1bO", {ext(0x18)}},
        {"Esc [ alone is Alt+[", "\x1b[", {ext(0x1A)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, BegunSequenceWaitsLongerThanALoneEsc) {
    KeyDecoder d;
    decode(d, "\x1b[1", false);
    EXPECT_TRUE(key_decoder_holding(d));
    // After ESC [ 1 more bytes are expected, and giving up early would let the rest of a sequence
    // arrive as typed characters.
    EXPECT_GT(key_decoder_timeout_ms(d), KEY_ESC_TIMEOUT_MS);
}

TEST(KeyDecoder, CursorPositionReport) {
    KeyDecoder d;
    // The key only announces the report. The position itself is left in the decoder, row first, so
    // it must be read from the same d.
    EXPECT_EQ(decode(d, "\x1b[12;40R"), std::vector<int>{KEY_CURSOR_REPORT});
    EXPECT_EQ(d.report_row, 12);
    EXPECT_EQ(d.report_column, 40);
    // Without two numbers, R is F3 with its modifiers.
    EXPECT_EQ(decode("\x1b[R"), std::vector<int>{ext(0x3D)});
}

// Any byte stream: at most KEY_DECODE_MAX keys per byte, never a bare 0 (which would make the
// next byte a scan code), and only key numbers the reader knows.
TEST(KeyDecoder, ArbitraryBytesGiveOnlyWellFormedKeys) {
    // Made of bytes that start, continue, end or break sequences and UTF-8 characters. Evenly
    // spread random bytes would seldom get deep into either.
    const uint8_t alphabet[] = {0x1B, '[',  'O',  ';',  '1',  '5',  '2',  '~', 'A',  'R',  '$',
                                '^',  '\r', '\n', 0xC3, 0xBC, 0xE2, 0x96, 'x', 0x7F, 0x00, 0xFF};
    KeyDecoder d;
    // A fixed seed makes the stream the same on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A few spare places let a decoder that returns slightly too many keys fail the check on n
    // instead of writing past the array.
    int out[KEY_DECODE_MAX + 4];
    int keys = 0;
    for (int i = 0; i < 200000; i++) {
        seed = seed * 1103515245 + 12345;
        // Taken from the upper bits, because the low bits of this kind of generator repeat after a
        // short cycle. The multiplication wraps at 32 bits, which is well defined for unsigned
        // numbers.
        uint8_t byte = alphabet[(seed >> 16) % sizeof alphabet];
        // About one step in 97 plays a timeout instead of a byte, so expiry is met in many
        // different states, including with nothing held.
        int n = (seed >> 8) % 97 == 0 ? key_decoder_expire(d, out) : key_decoder_feed(d, byte, out);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, KEY_DECODE_MAX);
        for (int k = 0; k < n; k++) {
            int key = out[k];
            bool plain = key > 0 && key <= 0xFF;
            // The lower bound is exclusive: an extended key with scan code 0 is refused too.
            bool extended = key > KEY_EXTENDED && key <= (KEY_EXTENDED | 0xFF);
            ASSERT_TRUE(plain || extended || key == KEY_CURSOR_REPORT) << key;
        }
        keys += n;
    }
    // Guards against passing for nothing: a decoder that never gave a key would meet the checks in
    // the loop.
    EXPECT_GT(keys, 0);
}

} // namespace
