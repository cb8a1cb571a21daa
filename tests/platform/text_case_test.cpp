/*
 * Checks that upper-casing changes the letters a to z and nothing else, whether it works on one
 * character, a returned copy, a string in place or a fixed-size field.
 */
#include "platform/text_case.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextCase, OnlyLettersAToZChange) {
    for (int c = 0; c < 256; c++) {
        int expected = (c >= 'a' && c <= 'z') ? c - 32 : c;
        EXPECT_EQ(upper_char(c), expected) << c;
    }
}

TEST(TextCase, TextsKeepCodePage437Bytes) {
    EXPECT_EQ(upper_text("c:\\opus\\user.dat"), "C:\\OPUS\\USER.DAT");
    // The literal is in two pieces because a hex escape swallows the hex digits after it: in one
    // piece, b and e would join the 81.
    EXPECT_EQ(upper_text("\x81"
                         "ber z{}"),
              "\x81"
              "BER Z{}")
        << "u-umlaut and braces stay";
    std::string s = "/srv/bbs/Opus/";
    upper_in_place(s);
    EXPECT_EQ(s, "/SRV/BBS/OPUS/");
    EXPECT_EQ(upper_text(""), "");
}

TEST(TextCase, FieldStopsAtItsEndOrItsZero) {
    char field[8] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 'g'};
    upper_field(field, sizeof field);
    EXPECT_EQ(std::memcmp(field, "ABC\0defg", 8), 0) << "nothing after the zero";
    // The array full has no zero, so only the size passed can stop the change; the x directly
    // behind it would turn to X if one byte too many were handled.
    struct {
        char full[4];
        char after[2];
    } fields = {{'p', 's', 't', '0'}, {'x', 0}};
    upper_field(fields.full, sizeof fields.full);
    EXPECT_EQ(std::memcmp(fields.full, "PST0", 4), 0);
    EXPECT_EQ(fields.after[0], 'x') << "nothing past the field";
}

} // namespace
