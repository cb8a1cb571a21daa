/*
 * Checks the code page 437 conversions from several sides: code to Unicode, code to UTF-8, Unicode
 * back to code, whole texts, and ASCII look-alikes. The first test ties the UTF-8 bytes to the
 * code points through a small decoder of its own, and a later one compares them with the system's
 * iconv where that knows the code page. The fixed tables cover codes whose glyph is a matter of
 * convention.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <set>
#include <string>

namespace {

// Decodes one UTF-8 sequence of 1 to 3 bytes; -1 when it is not well formed.
long decode_utf8(const char *bytes, int len) {
    // Without the cast a byte such as 0xE2 is negative where char is signed, and would pass the
    // one-byte test below.
    auto b = [bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    if (len == 1 && b(0) < 0x80) return b(0);
    if (len == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    // Four, six and six payload bits: E2 98 BA gives 0x2000 + 0x600 + 0x3A = 0x263A.
    if (len == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return -1;
}

TEST(Cp437, EveryCodeHasAVisibleGlyph) {
    std::set<uint32_t> seen;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        uint32_t cp = cp437_unicode(static_cast<uint8_t>(c));
        EXPECT_GE(cp, 0x20u) << "no C0 control";
        EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << "no DEL, no C1 control";
        char bytes[4];
        int len = cp437_utf8(static_cast<uint8_t>(c), bytes);
        // The length is asserted before decoding, so a wrong one ends the test instead of being
        // used on the four-byte buffer.
        ASSERT_GE(len, 1);
        ASSERT_LE(len, 3);
        EXPECT_EQ(decode_utf8(bytes, len), static_cast<long>(cp)) << "well-formed UTF-8";
        // Code 0x00 shows as a space, the same glyph as 0x20, so it is left out of the duplicate
        // check.
        if (c != 0x00) {
            EXPECT_TRUE(seen.insert(cp).second) << "glyphs are distinct";
        }
    }
}

TEST(Cp437, ControlCodesShowAsPcSymbols) {
    const struct {
        uint8_t code;
        uint32_t glyph;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x07, 0x2022}, {0x08, 0x25D8},
        {0x09, 0x25CB}, {0x0A, 0x25D9}, {0x0D, 0x266A}, {0x10, 0x25BA}, {0x1A, 0x2192},
        {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x7F, 0x2302}, {0xFF, 0x00A0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cp437_unicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, UpperHalfMatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter here";
    // Starts at 0x20 because the converter treats lower codes as controls, where the table has
    // symbols.
    for (int c = 0x20; c < 256; c++) {
        if (c == 0x7F) continue; // DEL is a control for the converter, a house for the PC
        char in[1] = {static_cast<char>(c)};
        char out[8];
        char *ip = in, *op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << c;
        char ours[4];
        int len = cp437_utf8(static_cast<uint8_t>(c), ours);
        // iconv has moved op past the last byte it wrote, so out to op is exactly the converted
        // text.
        EXPECT_EQ(std::string(out, op), std::string(ours, len)) << std::hex << c;
    }
    iconv_close(cd);
}

TEST(Cp437, ReverseLookupFindsEveryCode) {
    // Code 0 cannot make the round trip: its glyph U+0020 leads back to 0x20.
    for (int c = 1; c < 256; c++)
        EXPECT_EQ(cp437_from_unicode(cp437_unicode(static_cast<uint8_t>(c))), c) << c;
    EXPECT_EQ(cp437_from_unicode(0x20), 0x20) << "a blank is a space, not NUL";
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1) << "the euro sign is not in the code page";
    // Code 0x07 has the glyph U+2022, so the control character U+0007 itself has no code.
    EXPECT_EQ(cp437_from_unicode(0x0007), -1);
    EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1) << "beta for the sharp s";
    EXPECT_EQ(cp437_from_unicode(0x2126), 0xEA) << "ohm sign for Omega";
}

TEST(Cp437, WholeTexts) {
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB Ok \x01"), "╔═╗ Ok ☺");
    // The explicit length keeps the NUL inside the string; a plain literal would stop after "a".
    EXPECT_EQ(cp437_to_utf8(std::string("a\0b", 3)), "a b");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

TEST(Cp437, AsciiLookAlikesArePrintableAndKeepAsciiAsItIs) {
    for (int c = 0; c < 256; c++) {
        char a = cp437_ascii(static_cast<uint8_t>(c));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << c;
        if (c > 0x20 && c < 0x7F) {
            EXPECT_EQ(a, c);
        }
    }
    // Many codes share one look-alike: single and double vertical lines (0xB3, 0xBA) both give
    // '|', so unlike the Unicode glyphs these cannot be turned back.
    struct Case {
        uint8_t code;
        char ascii;
    } cases[] = {{0x00, ' '}, {0x7F, '^'}, {0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'},
                 {0x99, 'O'}, {0xA4, 'n'}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'},
                 {0xCD, '-'}, {0xC9, '+'}, {0xDA, '+'}, {0xDB, '#'}, {0xB1, '#'},
                 {0xE1, 'B'}, {0xF8, 'o'}, {0xFF, ' '}, {0x1A, '>'}, {0x1B, '<'}};
    for (const Case &c : cases)
        EXPECT_EQ(cp437_ascii(c.code), c.ascii) << int(c.code);
}

} // namespace
